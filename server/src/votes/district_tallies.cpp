#include "votes/district_tallies.h"

#include <cstdio>
#include <map>

#include "storage/database.h"

namespace voxserver {

namespace {

// The votes of a question from one state and ZIP code, with the districts of that ZIP code.
struct VoteDistricts {
    int64_t yes = 0;
    int64_t no = 0;
    std::vector<std::pair<std::string, std::string>> districts; // (state, district)
};
using ZipGroups = std::map<std::pair<std::string, std::string>, VoteDistricts>;

void Tally(QuestionDistricts& question, const ZipGroups& votes,
           const std::map<std::pair<std::string, std::string>, std::string>& officesOf,
           int64_t threshold) {
    std::map<std::pair<std::string, std::string>, DistrictTally> all;
    for (const auto& [id, vote] : votes) {
        for (const auto& key : vote.districts) {
            DistrictTally& tally = all[key];
            tally.state = key.first;
            tally.district = key.second;
            tally.yes += vote.yes;
            tally.no += vote.no;
        }
    }
    for (auto& [key, tally] : all) {
        if (tally.yes + tally.no >= threshold) {
            auto offices = officesOf.find(key);
            tally.offices = offices == officesOf.end() ? "" : offices->second;
            question.districts.push_back(tally);
        } else {
            ++question.otherDistricts;
        }
    }
    // Other: each vote once, when none of its districts is shown.
    for (const auto& [id, vote] : votes) {
        bool shown = false;
        for (const auto& key : vote.districts) {
            const DistrictTally& tally = all[key];
            shown = shown || tally.yes + tally.no >= threshold;
        }
        if (!shown) {
            question.other.yes += vote.yes;
            question.other.no += vote.no;
        }
    }
}

} // namespace

std::vector<QuestionDistricts> LoadDistrictTallies(Database& db, int64_t threshold) {
    std::map<std::pair<std::string, std::string>, std::string> officesOf;
    Statement offices(db, "SELECT state, district, name FROM offices WHERE district <> '' "
                          "ORDER BY state, district, code");
    while (offices.Step()) {
        std::string& names = officesOf[{offices.Text(0), offices.Text(1)}];
        names += (names.empty() ? "" : ", ") + offices.Text(2);
    }
    std::vector<QuestionDistricts> tallies;
    ZipGroups votes;
    // The running tallies by ZIP code: a row per action, state, ZIP code and district, however
    // many votes there are.
    Statement rows(
        db, "SELECT i.code, i.title, t.state, t.zip5, t.yes, t.no, z.state, z.district "
            "FROM zip_tallies t JOIN items i ON i.id = t.item_id "
            "JOIN zip_districts z ON z.state = t.state AND z.zip5 = t.zip5 "
            "WHERE t.yes + t.no > 0 "
            "ORDER BY CASE WHEN i.position IS NULL THEN 1 ELSE 0 END, i.position, i.id, t.state, "
            "t.zip5");
    while (rows.Step()) {
        if (tallies.empty() || tallies.back().code != rows.Text(0)) {
            if (!tallies.empty()) {
                Tally(tallies.back(), votes, officesOf, threshold);
            }
            votes.clear();
            tallies.push_back({rows.Text(0), rows.Text(1), {}, {"", "other", "", 0, 0}, 0});
        }
        VoteDistricts& group = votes[{rows.Text(2), rows.Text(3)}];
        group.yes = rows.Int(4);
        group.no = rows.Int(5);
        group.districts.emplace_back(rows.Text(6), rows.Text(7));
    }
    if (!tallies.empty()) {
        Tally(tallies.back(), votes, officesOf, threshold);
    }
    return tallies;
}

void PrintDistrictTallies(const std::vector<QuestionDistricts>& tallies, std::ostream& out) {
    for (const QuestionDistricts& question : tallies) {
        out << question.code << "  " << question.title << "\n";
        char line[160];
        for (const DistrictTally& tally : question.districts) {
            std::string label = tally.state + " " + tally.district;
            std::snprintf(line, sizeof line, "    %-20s Yes %6lld  No %6lld", label.c_str(),
                          static_cast<long long>(tally.yes), static_cast<long long>(tally.no));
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
