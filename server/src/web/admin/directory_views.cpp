/*
 * Builds the template data of the directory page. DirectoryView must come first: it makes the
 * whole view, with the outcome and lookup parts set to false, and AddImportOutcome and
 * AddZipLookup then each replace one of those with an object. The helpers turn report text and the
 * nested result of a ZIP lookup into lists that the template can repeat over. Nothing here touches
 * the database; the counts and results come in as arguments.
 */
#include "web/admin/directory_views.h"

#include <cstdio>
#include <sstream>

#include "base/counted.h"

namespace voxserver {
namespace {

mustache::data UploadForm(const char* id, const char* heading, const char* action,
                          const char* label, const char* hint) {
    mustache::data form;
    form.set("id", id);
    form.set("heading", heading);
    form.set("formAction", action);
    form.set("fileLabel", label);
    form.set("hint", hint);
    return form;
}

// The lines of text, one entry each.
mustache::data LineList(const std::string& text, const char* key) {
    // Blank lines are dropped: "a", an empty line and "b" give two entries. An empty text gives an
    // empty list.
    mustache::data list{mustache::data::type::list};
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            list.push_back(mustache::data(key, Shown(line)));
        }
    }
    return list;
}

// One entry per state the ZIP code was found in, each with its own lists of districts, offices and
// cuts. The order of the lookup is kept at every level.
mustache::data StateList(const ZipLookup& found) {
    mustache::data states{mustache::data::type::list};
    for (const ZipInState& in : found.states) {
        mustache::data state;
        state.set("state", in.state);
        mustache::data districts{mustache::data::type::list};
        for (const ZipDistrict& row : in.districts) {
            // The share stays empty unless it is above zero, so a row without one shows no figure
            // instead of "0.00". A share of 0.256 becomes "0.26". The buffer's size is passed
            // along, so a longer number would be cut short, not written past the end.
            char share[16] = "";
            if (row.share > 0) {
                std::snprintf(share, sizeof share, "%.2f", row.share);
            }
            mustache::data district("district", Shown(row.district));
            district.set("share", Optional(share));
            districts.push_back(district);
        }
        state.set("districts", districts);
        // A mustache section over a list repeats for each entry, so a separate flag is needed for
        // what should appear once, such as a heading.
        state.set("hasDistricts", !in.districts.empty());
        mustache::data offices{mustache::data::type::list};
        for (const Office& office : in.offices) {
            mustache::data shown("chamber", Shown(office.chamber));
            shown.set("code", Shown(office.code));
            shown.set("name", Shown(office.name));
            shown.set("district", Shown(office.district));
            offices.push_back(shown);
        }
        state.set("offices", offices);
        mustache::data cuts{mustache::data::type::list};
        for (const BoxCut& cut : in.cuts) {
            std::string codes;
            for (const std::string& code : cut.codes) {
                // The separator goes before every code but the first: "A" and "B" become "A, B",
                // and a single code stays as it is.
                codes += (codes.empty() ? "" : ", ") + code;
            }
            mustache::data shown("action", Shown(cut.action));
            shown.set("codes", Shown(codes));
            cuts.push_back(shown);
        }
        state.set("cuts", cuts);
        state.set("hasCuts", !in.cuts.empty());
        states.push_back(state);
    }
    return states;
}

} // namespace

mustache::data DirectoryView(size_t offices, size_t rows) {
    mustache::data view;
    view.set("offices", std::to_string(offices));
    view.set("rows", std::to_string(rows));
    mustache::data uploads{mustache::data::type::list};
    // Each form's id and path name one of the two imports, and its hint lists the columns of that
    // file, with the optional ones in brackets. A change to the columns the import accepts has to
    // be repeated here.
    uploads.push_back(UploadForm("offices", "Import the offices", "/directory/offices",
                                 "Offices file (CSV)",
                                 "Header: code,name,chamber,state,district,email[,web_form]. "
                                 "The file replaces the stored offices whole."));
    uploads.push_back(UploadForm("crosswalk", "Import the crosswalk", "/directory/crosswalk",
                                 "Crosswalk file (CSV)",
                                 "Header: state,zip5,district[,share]. The file replaces the "
                                 "stored ZIP-to-district crosswalk whole."));
    view.set("uploads", uploads);
    // Set to false outright, so both keys exist and their sections stay closed until a result
    // replaces them.
    view.set("outcome", false);
    view.set("lookup", false);
    return view;
}

void AddImportOutcome(mustache::data& view, Imported what, const std::string& fileName,
                      const ImportOutcome& outcome, const std::string& notes,
                      const std::string& report) {
    mustache::data shown;
    shown.set("fileName", Shown(fileName));
    shown.set("stored", outcome.Ok());
    // The summary is filled in for a refused import too; it is the stored flag above that tells
    // the two cases apart.
    shown.set("summary", what == Imported::Offices
                             ? "Stored " + Counted(outcome.stored, "office") +
                                   "; the directory before is replaced."
                             : "Stored " + Counted(outcome.stored, "ZIP code and district pair") +
                                   "; the crosswalk before is replaced.");
    // The notes are split into one entry per line, while the report below is passed on as a single
    // block with its line breaks.
    shown.set("notes", LineList(notes, "note"));
    shown.set("hasNotes", !notes.empty());
    shown.set("report", Shown(report));
    shown.set("hasReport", !report.empty());
    const CsvRefusal& refusal = outcome.refusal;
    shown.set("file", Shown(refusal.file));
    shown.set("line", Optional(refusal.line ? std::to_string(refusal.line) : ""));
    shown.set("field", Optional(Shown(refusal.field)));
    shown.set("message", Shown(refusal.message));
    view.set("outcome", shown);
}

void AddZipLookup(mustache::data& view, const ZipLookup& found) {
    mustache::data lookup;
    lookup.set("zip5", found.zip5);
    // Kept apart from the list of states, so the template can tell whether the crosswalk knows the
    // ZIP code without judging by the list.
    lookup.set("inCrosswalk", found.inCrosswalk);
    lookup.set("states", StateList(found));
    view.set("lookup", lookup);
}

} // namespace voxserver
