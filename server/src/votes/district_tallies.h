// Yes and No per question and per district of the voters' ZIP codes, which is what a campaign
// takes to a member's staff. A vote from a ZIP code that lies in several districts counts in each
// of them. Which districts are shown is decided with every other published figure
// (tally_disclosure.h); the votes in none of the shown districts are counted once as "other".
#pragma once
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "votes/tally_disclosure.h"

namespace voxserver {

class Database;

inline constexpr int64_t DistrictThresholdDefault = 10;

struct DistrictTally {
    std::string state;
    std::string district;
    std::string offices; // names of the offices of the district, joined by ", "
    int64_t yes = 0;
    int64_t no = 0;
};

struct QuestionDistricts {
    std::string code;
    std::string title;
    std::vector<DistrictTally> districts; // shown ones, by state and district
    DistrictTally other;                  // votes counted once, none of whose districts is shown
    int64_t otherDistricts = 0;           // the districts below the threshold
};

// The names of each district's offices, joined by ", ", by (state, district).
using DistrictOffices = std::map<std::pair<std::string, std::string>, std::string>;
DistrictOffices LoadDistrictOffices(Database& db);
// One question's votes by district: the districts in shown, by state and district, and as
// "other" the votes in none of them; otherDistricts counts the districts with votes left out.
QuestionDistricts TallyDistricts(const std::string& code, const std::string& title,
                                 const std::vector<VoteGroup>& groups,
                                 const std::set<std::pair<std::string, std::string>>& shown,
                                 const DistrictOffices& offices);
void PrintDistrictTallies(const std::vector<QuestionDistricts>& tallies, std::ostream& out);

} // namespace voxserver
