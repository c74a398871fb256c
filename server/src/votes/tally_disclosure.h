// Which tallies may be published so that no sum or difference of them counts a handful of votes.
// Every published figure of a question (its total, a state, a district, the "other" rows) is a
// sum over groups of votes, one group per state and ZIP code. Figures are published only when the
// groups they tell apart form blocks of at least the threshold each: every published figure is
// then a sum of whole blocks, and so is anything computed from them, so nothing computed from the
// figures counts fewer than the threshold. States and districts (of every chamber) are checked
// together; a state or district that would leave a smaller block is held back as well.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace voxserver {

// The votes of one question from one state and ZIP code, and the districts of that ZIP code.
struct VoteGroup {
    std::string state;
    std::string zip5;
    int64_t yes = 0;
    int64_t no = 0;
    std::vector<std::string> districts;
};

struct DisclosedRows {
    std::set<std::string> states;
    std::set<std::pair<std::string, std::string>> districts; // (state, district)
    bool total = true; // false: the question has fewer votes than the threshold altogether
};

DisclosedRows PlanDisclosure(const std::vector<VoteGroup>& groups, int64_t threshold);

} // namespace voxserver
