// Yes and No per question and per district of the voters' ZIP codes, which is what a campaign
// takes to a member's staff. A vote from a ZIP code that lies in several districts counts in each
// of them. Districts with fewer votes than a threshold are not shown; the votes in none of the
// shown districts are counted once as "other", so that a handful of voters cannot be picked out.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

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

// Every action with votes in a known district, published ones first in campaign order.
std::vector<QuestionDistricts> LoadDistrictTallies(Database& db, int64_t threshold);
void PrintDistrictTallies(const std::vector<QuestionDistricts>& tallies, std::ostream& out);

} // namespace voxserver
