/*
 * Turns the published tallies into the data of the tallies page. Each question becomes an entry
 * with its own figures, a list by state and, where there is one, a list by district, which is kept
 * in a separate part of the tallies and joined here by the question's code. The numbers are passed
 * on as they were loaded; the threshold is only shown, not applied.
 */
#include "web/admin/tally_views.h"

namespace voxserver {
namespace {

// The shared start of question, state and district rows: one naming key plus the yes and no
// counts. Callers add further keys to the row returned.
mustache::data Figures(const std::string& key, const std::string& value, int64_t yes, int64_t no) {
    mustache::data row(key, value);
    row.set("yes", std::to_string(yes));
    row.set("no", std::to_string(no));
    return row;
}

mustache::data DistrictRows(const QuestionDistricts& question) {
    mustache::data rows{mustache::data::type::list};
    for (const DistrictTally& district : question.districts) {
        mustache::data row = Figures("state", district.state, district.yes, district.no);
        row.set("district", Shown(district.district));
        row.set("offices", Shown(district.offices));
        rows.push_back(row);
    }
    // What is not listed by district is gathered in one last row, made when there are other
    // districts or other votes. With 3 such districts it reads "3 districts" and names no offices.
    if (question.otherDistricts > 0 || question.other.yes + question.other.no > 0) {
        mustache::data row = Figures("state", OtherStates, question.other.yes, question.other.no);
        row.set("district", std::to_string(question.otherDistricts) + " districts");
        row.set("offices", "");
        rows.push_back(row);
    }
    return rows;
}

// The result points into tallies and must not outlive it. nullptr means that the question has no
// district figures.
const QuestionDistricts* DistrictsOf(const PublishedTallies& tallies, const std::string& code) {
    for (const QuestionDistricts& question : tallies.districts) {
        if (question.code == code) {
            return &question;
        }
    }
    return nullptr;
}

} // namespace

mustache::data TalliesView(const PublishedTallies& tallies, int64_t threshold, bool canExport) {
    mustache::data questions{mustache::data::type::list};
    for (const QuestionTally& question : tallies.questions) {
        mustache::data shown = Figures("code", Shown(question.code), question.yes, question.no);
        shown.set("title", Shown(question.title));
        shown.set("withheld", question.withheld);
        // True as soon as either side has an unconfirmed vote, so the template can leave the part
        // out when both are 0.
        shown.set("unconfirmed", question.unconfirmedYes + question.unconfirmedNo > 0);
        shown.set("unconfirmedYes", std::to_string(question.unconfirmedYes));
        shown.set("unconfirmedNo", std::to_string(question.unconfirmedNo));
        mustache::data states{mustache::data::type::list};
        for (const StateTally& state : question.states) {
            states.push_back(Figures("state", state.state, state.yes, state.no));
        }
        shown.set("states", states);
        shown.set("hasStates", !question.states.empty());
        const QuestionDistricts* districts = DistrictsOf(tallies, question.code);
        // false, not an empty list, marks a question without any district figures.
        shown.set("districts", districts ? DistrictRows(*districts) : mustache::data(false));
        // Other districts count as well: with none listed and 2 others this is true, and the table
        // holds just the gathered row.
        shown.set("hasDistricts",
                  districts && (!districts->districts.empty() || districts->otherDistricts > 0));
        questions.push_back(shown);
    }
    mustache::data view;
    view.set("questions", questions);
    view.set("threshold", std::to_string(threshold));
    view.set("canExport", canExport);
    return view;
}

} // namespace voxserver
