/*
 * Counts Yes and No for each question and congressional-style state and district pair, and writes
 * the result as plain text or as an HTML table. LoadDistrictTallies does the grouping in SQL, then
 * folds districts with few votes into one "other" row per question. Both writers expect its shape:
 * listed districts in order, then "other", which is left out when nothing was folded.
 */
#include "district_tallies.h"

#include <cstdio>
#include <map>

#include "sqlite_db.h"
#include "web_pages.h"

namespace voxserver {

std::vector<QuestionDistricts> LoadDistrictTallies(Database& db, int64_t threshold) {
    std::vector<QuestionDistricts> tallies;
    // Votes find their district by state and the first five characters of the ZIP code, so
    // "12345-6789" matches the row of 12345; a vote without a matching row is in no tally, not
    // even "other". The comparisons give 1 or 0, so SUM counts them, and an answer that is neither
    // Yes nor No adds to neither. Questions without a position sort last, because IS NULL is 0 for
    // those that have one.
    Statement rows(db,
                   "SELECT i.code, i.title, z.state, z.district, "
                   "COALESCE((SELECT group_concat(name, ', ') FROM (SELECT name FROM offices o "
                   "WHERE o.state = z.state AND o.district = z.district ORDER BY o.code)), ''), "
                   "SUM(v.vote = 'Yes'), SUM(v.vote = 'No') "
                   "FROM votes v JOIN items i ON i.id = v.item_id "
                   "JOIN zip_districts z ON z.state = v.state AND z.zip5 = substr(v.zip5, 1, 5) "
                   "GROUP BY i.id, z.state, z.district "
                   "ORDER BY i.position IS NULL, i.position, i.id, z.state, z.district");
    while (rows.Step()) {
        // A new question starts when the code changes. This works because the ORDER BY keeps the
        // rows of one question together; in another order a question would appear several times.
        if (tallies.empty() || tallies.back().code != rows.Text(0)) {
            tallies.push_back({rows.Text(0), rows.Text(1), {}, {"", "other", "", 0, 0}, 0});
        }
        QuestionDistricts& question = tallies.back();
        DistrictTally tally{rows.Text(2), rows.Text(3), rows.Text(4), rows.Int(5), rows.Int(6)};
        // With a threshold of 10, a district with 6 Yes and 4 No is listed, while one with 5 and 4
        // adds its 9 votes to "other", so small groups are not shown on their own.
        if (tally.yes + tally.no >= threshold) {
            question.districts.push_back(std::move(tally));
        } else {
            question.other.yes += tally.yes;
            question.other.no += tally.no;
            ++question.otherDistricts;
        }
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
            // The offices are appended outside the fixed buffer, since their joined names can be
            // of any length and would be cut there.
            out << line << (tally.offices.empty() ? "" : "  " + tally.offices) << "\n";
        }
        // The count of folded districts decides, not the votes, so the row appears exactly when a
        // district was folded into it.
        if (question.otherDistricts) {
            std::snprintf(line, sizeof line, "    %-20s Yes %6lld  No %6lld  (%lld districts)",
                          "other", static_cast<long long>(question.other.yes),
                          static_cast<long long>(question.other.no),
                          static_cast<long long>(question.otherDistricts));
            out << line << "\n";
        }
    }
}

std::string DistrictTallyTable(const std::vector<QuestionDistricts>& tallies) {
    std::string html = "<h2>Votes by district</h2>\n<table border=\"1\" cellpadding=\"4\"><tr>"
                       "<th>Question</th><th>District</th><th>Offices</th><th>Yes</th>"
                       "<th>No</th></tr>\n";
    // Text from the database is escaped here, in one place for both kinds of row; the counts are
    // numbers and need none.
    auto row = [&](const std::string& code, const std::string& district, const std::string& offices,
                   const DistrictTally& tally) {
        html += "<tr><td>" + HtmlEscape(code) + "</td><td>" + HtmlEscape(district) + "</td><td>" +
                HtmlEscape(offices) + "</td><td>" + std::to_string(tally.yes) + "</td><td>" +
                std::to_string(tally.no) + "</td></tr>\n";
    };
    for (const QuestionDistricts& question : tallies) {
        for (const DistrictTally& tally : question.districts) {
            row(question.code, tally.state + " " + tally.district, tally.offices, tally);
        }
        if (question.otherDistricts) {
            // The "other" row has no offices of its own, so that column tells how many districts
            // it stands for.
            row(question.code, "other", std::to_string(question.otherDistricts) + " districts",
                question.other);
        }
    }
    return html + "</table>\n";
}

} // namespace voxserver
