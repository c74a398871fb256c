#include "votes/tally_disclosure.h"

#include <algorithm>
#include <map>

namespace voxserver {
namespace {

// A state or a district, with the votes of the groups in it.
struct Row {
    std::string state;
    std::string district; // empty: the whole state
    int64_t votes = 0;
    bool shown = false;
};

using Signature = std::vector<size_t>; // the shown rows a group lies in, in order
using Blocks = std::map<Signature, int64_t>;

struct Plan {
    std::vector<Row> rows;
    std::vector<std::vector<size_t>> rowsOf; // per group, the rows it lies in, in order
    std::vector<int64_t> votesOf;            // per group
};

Plan Index(const std::vector<VoteGroup>& groups, int64_t threshold) {
    Plan plan;
    std::map<std::pair<std::string, std::string>, size_t> index;
    auto rowOf = [&](const std::string& state, const std::string& district) {
        auto [found, added] = index.emplace(std::make_pair(state, district), plan.rows.size());
        if (added) {
            plan.rows.push_back({state, district, 0, false});
        }
        return found->second;
    };
    for (const VoteGroup& group : groups) {
        int64_t votes = group.yes + group.no;
        std::vector<size_t> rows = {rowOf(group.state, "")};
        for (const std::string& district : group.districts) {
            rows.push_back(rowOf(group.state, district));
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (size_t row : rows) {
            plan.rows[row].votes += votes;
        }
        plan.rowsOf.push_back(std::move(rows));
        plan.votesOf.push_back(votes);
    }
    for (Row& row : plan.rows) {
        row.shown = row.votes >= threshold;
    }
    return plan;
}

Blocks BlocksOf(const Plan& plan) {
    Blocks blocks;
    for (size_t g = 0; g < plan.rowsOf.size(); ++g) {
        Signature signature;
        for (size_t row : plan.rowsOf[g]) {
            if (plan.rows[row].shown) {
                signature.push_back(row);
            }
        }
        blocks[signature] += plan.votesOf[g];
    }
    return blocks;
}

// The row to hold back so that the small block joins another: preferably one whose removal
// merges it with a neighbour (the smallest such), else the smallest row around it, else the
// smallest row shown at all. npos when nothing is shown.
size_t RowToHold(const Plan& plan, const Blocks& blocks, const Signature& small) {
    constexpr size_t None = static_cast<size_t>(-1);
    auto smaller = [&](size_t a, size_t b) {
        return b == None || plan.rows[a].votes < plan.rows[b].votes;
    };
    size_t best = None;
    for (size_t row = 0; row < plan.rows.size(); ++row) {
        if (!plan.rows[row].shown) {
            continue;
        }
        Signature toggled = small;
        auto at = std::lower_bound(toggled.begin(), toggled.end(), row);
        if (at != toggled.end() && *at == row) {
            toggled.erase(at);
        } else {
            toggled.insert(at, row);
        }
        if (blocks.count(toggled) && smaller(row, best)) {
            best = row;
        }
    }
    if (best != None) {
        return best;
    }
    for (size_t row : small) {
        if (smaller(row, best)) {
            best = row;
        }
    }
    for (size_t row = 0; small.empty() && row < plan.rows.size(); ++row) {
        if (plan.rows[row].shown && smaller(row, best)) {
            best = row;
        }
    }
    return best;
}

} // namespace

DisclosedRows PlanDisclosure(const std::vector<VoteGroup>& groups, int64_t threshold) {
    Plan plan = Index(groups, threshold);
    DisclosedRows disclosed;
    for (;;) {
        Blocks blocks = BlocksOf(plan);
        auto small =
            std::min_element(blocks.begin(), blocks.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        if (small == blocks.end() || small->second >= threshold) {
            break;
        }
        size_t row = RowToHold(plan, blocks, small->first);
        if (row == static_cast<size_t>(-1)) {
            disclosed.total = false; // one block of everything, and it is small
            break;
        }
        plan.rows[row].shown = false;
    }
    for (const Row& row : plan.rows) {
        if (!row.shown) {
            continue;
        }
        if (row.district.empty()) {
            disclosed.states.insert(row.state);
        } else {
            disclosed.districts.emplace(row.state, row.district);
        }
    }
    return disclosed;
}

} // namespace voxserver
