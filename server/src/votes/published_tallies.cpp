/*
 * Turns the stored vote counts into the figures to be published. The counts are merged by
 * question, state and ZIP code into vote groups, and a question's groups give its totals.
 * PlanDisclosure then decides from those groups and the threshold what may be shown, and the state
 * and district figures are built from the same groups under that plan.
 */
#include "votes/published_tallies.h"

#include <map>
#include <string>

#include "storage/database.h"

namespace voxserver {
namespace {

// Every question's vote groups, by question code, from the running tallies by ZIP code and
// the changes not yet folded into them (tally_deltas.h).
std::map<std::string, std::vector<VoteGroup>> LoadVoteGroups(Database& db) {
    std::map<std::string, std::vector<VoteGroup>> groups;
    // The counts are summed before the join to zip_districts: a ZIP code in three districts gives
    // three rows repeating the same yes and no, not a threefold count. The left join keeps a ZIP
    // code that has no district, with a null there.
    Statement rows(db, "SELECT i.code, t.state, t.zip5, t.yes, t.no, z.district FROM ("
                       "SELECT item_id, state, zip5, CAST(SUM(yes) AS BIGINT) AS yes, "
                       "CAST(SUM(no) AS BIGINT) AS no FROM ("
                       "SELECT item_id, state, zip5, yes, no FROM zip_tallies UNION ALL "
                       "SELECT item_id, state, zip5, yes, no FROM tally_deltas) u "
                       "GROUP BY item_id, state, zip5) t JOIN items i ON i.id = t.item_id "
                       "LEFT JOIN zip_districts z ON z.state = t.state AND z.zip5 = t.zip5 "
                       "WHERE t.yes + t.no > 0 ORDER BY i.code, t.state, t.zip5, z.district");
    while (rows.Step()) {
        std::vector<VoteGroup>& question = groups[rows.Text(0)];
        // The ORDER BY puts rows of one state and ZIP code together, so comparing with the last
        // group is enough. The first row brings the counts; later ones add only their district.
        if (question.empty() || question.back().state != rows.Text(1) ||
            question.back().zip5 != rows.Text(2)) {
            question.push_back({rows.Text(1), rows.Text(2), rows.Int(3), rows.Int(4), {}});
        }
        if (!rows.IsNull(5)) {
            question.back().districts.push_back(rows.Text(5));
        }
    }
    return groups;
}

// The states in shown, by state code, then the others summed (when there are any).
std::vector<StateTally> StateRows(const std::vector<VoteGroup>& groups,
                                  const std::set<std::string>& shown) {
    std::map<std::string, StateTally> states;
    StateTally other{OtherStates, 0, 0};
    bool summed = false;
    for (const VoteGroup& group : groups) {
        StateTally& into = shown.count(group.state) ? states[group.state] : other;
        into.state = shown.count(group.state) ? group.state : OtherStates;
        into.yes += group.yes;
        into.no += group.no;
        // Remembers that some group went into other, so that no row of zeros is added when every
        // state is shown.
        summed = summed || !shown.count(group.state);
    }
    std::vector<StateTally> rows;
    for (auto& [code, state] : states) {
        rows.push_back(state);
    }
    if (summed) {
        rows.push_back(other);
    }
    return rows;
}

} // namespace

PublishedTallies LoadPublishedTallies(Database& db, int64_t threshold) {
    PublishedTallies published;
    published.questions = LoadTallies(db);
    std::map<std::string, std::vector<VoteGroup>> groups = LoadVoteGroups(db);
    DistrictOffices offices = LoadDistrictOffices(db);
    for (QuestionTally& question : published.questions) {
        // A question without votes gets an empty list here, and so totals of zero.
        const std::vector<VoteGroup>& own = groups[question.code];
        // The totals from the same groups as every other figure, so that they always agree.
        question.yes = question.no = 0;
        for (const VoteGroup& group : own) {
            question.yes += group.yes;
            question.no += group.no;
        }
        DisclosedRows disclosed = PlanDisclosure(own, threshold);
        // The totals just summed are cleared as well, and the question gets no district entry.
        if (!disclosed.total) {
            question.yes = question.no = 0;
            question.states.clear();
            question.withheld = true;
            continue;
        }
        question.states = StateRows(own, disclosed.states);
        if (!own.empty()) {
            published.districts.push_back(
                TallyDistricts(question.code, question.title, own, disclosed.districts, offices));
        }
    }
    return published;
}

} // namespace voxserver
