/*
 * Words the results of an import as text for the operator, on the stream the caller gives. The
 * printers share helpers that cut a long list to its first ten entries and word a single cut.
 * PrintDirectoryReport tells what is not stored, then what does not meet, and ends in PrintCuts,
 * which can also be called alone.
 */
#include "campaign/import_summary.h"

#include "base/counted.h"

namespace voxserver {
namespace {

// Long lists are cut to their first entries.
constexpr size_t ListedMost = 10;

// With 12 items and the default separator the text is the first ten, then ", and 2 more"; with
// exactly ten nothing is added.
std::string Listed(const std::vector<std::string>& items, const char* separator = ", ") {
    std::string text;
    for (size_t k = 0; k < items.size() && k < ListedMost; ++k) {
        text += (k ? separator : "") + items[k];
    }
    if (items.size() > ListedMost) {
        text +=
            separator + std::string("and ") + std::to_string(items.size() - ListedMost) + " more";
    }
    return text;
}

// An empty list prints no line, so callers pass their lists without testing them.
void PrintMismatch(const std::vector<std::string>& items, const char* one, const char* many,
                   std::ostream& out) {
    if (!items.empty()) {
        out << "  " << Counted(items.size(), one, many) << ": " << Listed(items) << "\n";
    }
}

std::string CutLine(const BoxCut& cut) {
    std::string codes;
    for (const std::string& code : cut.codes) {
        codes += (codes.empty() ? "" : " ") + code;
    }
    return cut.zip + " leaves out " + codes + (cut.byShare ? "" : " (no shares)");
}

} // namespace

void PrintImportNotes(const ImportNotes& notes, std::ostream& out) {
    if (notes.csv.fromUtf8) {
        out << "read as UTF-8 and stored in windows-1252\n";
    }
    if (!notes.csv.ignoredColumns.empty()) {
        std::vector<std::string> names;
        for (const std::string& name : notes.csv.ignoredColumns) {
            names.push_back("\"" + name + "\"");
        }
        out << "ignored " << (names.size() == 1 ? "the column " : "the columns ") << Listed(names)
            << " (not read)\n";
    }
    if (!notes.loweredAddresses.empty()) {
        out << "lower-cased "
            << Counted(notes.loweredAddresses.size(), "e-mail address", "e-mail addresses") << ": "
            << Listed(notes.loweredAddresses) << "\n";
    }
    if (notes.paddedLabels || notes.atLargeLabels) {
        out << "district labels:";
        if (notes.paddedLabels) {
            out << " " << Counted(notes.paddedLabels, "label") << " read without leading zeros"
                << " (01 as 1)" << (notes.atLargeLabels ? "," : "");
        }
        if (notes.atLargeLabels) {
            out << " " << Counted(notes.atLargeLabels, "at-large label") << " read as AL";
        }
        out << "\n";
    }
}

void PrintDirectoryReport(const DirectoryReport& report, std::ostream& out) {
    if (report.offices == 0) {
        out << "no offices are stored: roles name nobody until a directory is imported\n";
    } else if (report.rows == 0) {
        out << "no crosswalk is stored: roles name the whole-state offices only until one is "
               "imported\n";
    }
    // With one side not stored, the two lists that need both are neither tested nor printed; the
    // line above has already said what is lacking. Senators and crowded ZIP codes are judged
    // either way.
    bool both = report.offices != 0 && report.rows != 0;
    bool meet =
        report.statesWithoutSenators.empty() && report.crowdedZips.empty() &&
        (!both || (report.officesWithoutRows.empty() && report.districtsWithoutOffice.empty()));
    if (meet) {
        out << (both ? "the directory and the crosswalk meet\n" : "");
    } else {
        out << "what does not meet:\n";
        if (both) {
            PrintMismatch(report.officesWithoutRows, "office whose district no crosswalk row names",
                          "offices whose district no crosswalk row names", out);
            PrintMismatch(report.districtsWithoutOffice, "crosswalk district with no office",
                          "crosswalk districts with no office", out);
        }
        PrintMismatch(report.statesWithoutSenators, "state with no senators",
                      "states with no senators", out);
        std::string boxes =
            " than an action has boxes (" + std::to_string(RecipientsPerAction) + ")";
        // The c_str() pointers lead into temporaries that live to the end of this statement, so
        // they hold for the whole call.
        PrintMismatch(report.crowdedZips, ("ZIP code in more districts" + boxes).c_str(),
                      ("ZIP codes in more districts" + boxes).c_str(), out);
    }
    PrintCuts(report.cuts, out);
}

void PrintCuts(const std::vector<BoxCut>& cuts, std::ostream& out) {
    if (cuts.empty()) {
        return;
    }
    out << "offices without a box of the " << RecipientsPerAction << ":\n";
    // Groups by runs of equal action, so the cuts of one action must be adjacent or it gets
    // several lines. With actions A, A, B the first pass stops at end = 2 and prints two ZIP codes
    // for A; the next starts at 2. The inner loop takes at least cuts[k], so k moves on in each
    // pass.
    for (size_t k = 0; k < cuts.size();) {
        size_t end = k;
        std::vector<std::string> lines;
        while (end < cuts.size() && cuts[end].action == cuts[k].action) {
            lines.push_back(CutLine(cuts[end++]));
        }
        out << "  " << cuts[k].action << ", " << Counted(lines.size(), "ZIP code") << ": "
            << Listed(lines, "; ") << "\n";
        k = end;
    }
    out << "  (the boxes go to the fixed recipients, then to each role in the action's order,\n"
           "  its districts by their share of the ZIP code, then by label, numbers by number)\n";
}

} // namespace voxserver
