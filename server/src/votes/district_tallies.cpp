/*
 * Splits a question's votes over the districts of its voters and prints the result as text.
 * TallyDistricts works on vote groups in memory: the districts to show and the office names come
 * in as arguments, so the names read by LoadDistrictOffices, the one query here, can serve many
 * questions. PrintDistrictTallies prints what it is given and applies no threshold of its own.
 */
#include "votes/district_tallies.h"

#include <cstdio>

#include "storage/database.h"

namespace voxserver {

DistrictOffices LoadDistrictOffices(Database& db) {
    DistrictOffices officesOf;
    Statement offices(db, "SELECT state, district, name FROM offices WHERE district <> '' "
                          "ORDER BY state, district, code");
    while (offices.Step()) {
        std::string& names = officesOf[{offices.Text(0), offices.Text(1)}];
        // A district met for the first time starts as an empty string, so its first office gets no
        // separator: offices A and B give "A, B", in the order of their codes.
        names += (names.empty() ? "" : ", ") + offices.Text(2);
    }
    return officesOf;
}

QuestionDistricts TallyDistricts(const std::string& code, const std::string& title,
                                 const std::vector<VoteGroup>& groups,
                                 const std::set<std::pair<std::string, std::string>>& shown,
                                 const DistrictOffices& offices) {
    QuestionDistricts question{code, title, {}, {"", "other", "", 0, 0}, 0};
    // Gathers shown and hidden districts alike, since the hidden ones must be counted too. The
    // map's order, state then district, becomes the order of the result.
    std::map<std::pair<std::string, std::string>, DistrictTally> all;
    for (const VoteGroup& group : groups) {
        bool inShown = false;
        // A group with 3 Yes in districts 1 and 2 adds 3 to both, so the district rows can sum to
        // more than the question's votes.
        for (const std::string& district : group.districts) {
            std::pair<std::string, std::string> key{group.state, district};
            DistrictTally& tally = all[key];
            tally.state = group.state;
            tally.district = district;
            tally.yes += group.yes;
            tally.no += group.no;
            inShown = inShown || shown.count(key);
        }
        // Other: each vote once, when none of its districts is shown (or it has none known), so
        // that other is what the question's total leaves beside the districts shown.
        if (!inShown) {
            question.other.yes += group.yes;
            question.other.no += group.no;
        }
    }
    for (auto& [key, tally] : all) {
        // Only districts that have a vote group are visited, so a shown district without one gets
        // no row.
        if (shown.count(key)) {
            auto names = offices.find(key);
            tally.offices = names == offices.end() ? "" : names->second;
            question.districts.push_back(tally);
        } else {
            // With district 1 shown and 2 hidden, the group above adds nothing to other, yet
            // district 2 is counted here.
            ++question.otherDistricts;
        }
    }
    return question;
}

void PrintDistrictTallies(const std::vector<QuestionDistricts>& tallies, std::ostream& out) {
    for (const QuestionDistricts& question : tallies) {
        out << question.code << "  " << question.title << "\n";
        char line[160];
        for (const DistrictTally& tally : question.districts) {
            std::string label = tally.state + " " + tally.district;
            std::snprintf(line, sizeof line, "    %-20s Yes %6lld  No %6lld", label.c_str(),
                          static_cast<long long>(tally.yes), static_cast<long long>(tally.no));
            // Office names go straight to the stream because their joined length has no bound,
            // while line is a fixed buffer.
            out << line << (tally.offices.empty() ? "" : "  " + tally.offices) << "\n";
        }
        if (question.otherDistricts) {
            std::snprintf(line, sizeof line, "    %-20s Yes %6lld  No %6lld  (%lld districts)",
                          "other", static_cast<long long>(question.other.yes),
                          static_cast<long long>(question.other.no),
                          static_cast<long long>(question.otherDistricts));
            out << line << "\n";
        }
    }
}

} // namespace voxserver
