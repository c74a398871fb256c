/*
 * Carries out the directory commands: importing the offices or the ZIP-to-district crosswalk,
 * looking up a ZIP code, and listing recipients as CSV. The command functions at the end check the
 * operand count, open the database and pass it on, with std::cout and std::cerr, to functions that
 * take their streams as parameters. An import hands the text of the whole file to
 * ImportDirectoryFile, then loads the stored campaign and reports on it.
 */
#include "cli/directory_commands.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <set>

#include "base/counted.h"
#include "campaign/campaign_store.h"
#include "campaign/directory_report.h"
#include "campaign/directory_upload.h"
#include "campaign/office_import.h"
#include "campaign/zip_lookup.h"
#include "mail/outbox_report.h"
#include "cli/command_support.h"
#include "campaign/import_summary.h"
#include "storage/audit.h"
#include "storage/database.h"
#include "votes/exports.h"

namespace voxserver {
namespace {

// Writes to the stream passed in, so the caller of DirectoryImport or DistrictsLookup decides
// where messages go. The result is the exit status 1, which lets a caller report and leave with
// one return statement.
int Fail(std::ostream& err, const std::string& message) {
    err << "voxserver: " << message << "\n";
    return 1;
}

} // namespace

int DirectoryImport(Database& db, Imported what, const std::string& path, bool replace,
                    std::ostream& out, std::ostream& err) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Fail(err, "cannot read " + path);
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return Fail(err, "cannot read " + path);
    }
    ImportOutcome outcome = ImportDirectoryFile(db, what, text, path, replace, LocalActor());
    if (!outcome.Ok()) {
        return Fail(err, outcome.error + "; nothing was changed");
    }
    if (what == Imported::Offices) {
        out << "imported " << Counted(outcome.stored, "office")
            << " (the directory before is replaced)\n";
    } else {
        out << "imported " << Counted(outcome.stored, "ZIP code and district pair")
            << " (the crosswalk before is replaced)\n";
    }
    PrintImportNotes(outcome.notes, out);
    Campaign campaign;
    std::string error;
    // The import is already stored here, so a campaign that does not load costs only the report
    // and the exit status stays 0.
    if (!LoadCampaign(db, campaign, error)) {
        err << "voxserver: the import is stored, but cannot be checked: " << error << "\n";
        return 0;
    }
    PrintDirectoryReport(CheckDirectory(campaign), out);
    return 0;
}

bool ListRecipients(Database& db, std::ostream& out) {
    // delivery: "bouncing" for an address whose messages keep failing for good.
    std::set<std::string> bouncing = BouncingAddresses(db);
    // Ends a row with the last column, its leading comma included: ",bouncing" for an address in
    // the set, a bare "," otherwise.
    auto delivery = [&](const std::string& address) {
        return bouncing.count(address) ? ",bouncing\r\n" : ",\r\n";
    };
    out << "code,name,chamber,state,district,email,web_form,delivery\r\n";
    Statement own(db, "SELECT code, name, address FROM recipients ORDER BY code");
    while (own.Step()) {
        // The campaign's own recipients have no chamber, state, district or web form, so those
        // columns stay empty to keep eight in a row: code A, name B and address C give
        // "A,B,,,,C,,".
        out << CsvCell(own.Text(0)) << "," << CsvCell(own.Text(1)) << ",,,," << CsvCell(own.Text(2))
            << "," << delivery(own.Text(2));
    }
    for (const Office& office : LoadOffices(db)) {
        out << CsvCell(office.code) << "," << CsvCell(office.name) << "," << CsvCell(office.chamber)
            << "," << CsvCell(office.state) << "," << CsvCell(office.district) << ","
            << CsvCell(office.address) << "," << CsvCell(office.webForm)
            << delivery(office.address);
    }
    // The loop above ends on a failed step as well as after the last row; Failed tells the two
    // apart.
    return !own.Failed() && out.good();
}

int DistrictsLookup(Database& db, const std::string& zip, const std::string& state,
                    std::ostream& out, std::ostream& err) {
    ZipLookup found;
    std::string error;
    if (!LookupZipCode(db, zip, state, found, error)) {
        return Fail(err, error);
    }
    // There is no return here: the offices of whatever states the look-up found are still listed
    // below.
    if (!found.inCrosswalk) {
        out << found.zip5
            << ": not in the crosswalk; its voters get the whole-state offices of their "
            << "state (such as senators) and the fixed recipients\n";
    }
    // The districts of all states come before the offices of the first one, so a ZIP code found in
    // two states shows its whole split at the top.
    for (const ZipInState& in : found.states) {
        for (const ZipDistrict& row : in.districts) {
            out << row.state << " " << row.zip5 << "  district " << row.district;
            // A share of 0 prints nothing rather than "share 0.00"; 0.256 prints as "share 0.26".
            if (row.share > 0) {
                char share[16];
                std::snprintf(share, sizeof share, "%.2f", row.share);
                out << "  share " << share;
            }
            out << "\n";
        }
    }
    for (const ZipInState& in : found.states) {
        out << "offices for " << in.state << " " << found.zip5 << ":\n";
        for (const Office& office : in.offices) {
            // An office without a district gets no parentheses; district "7" adds "  (district
            // 7)".
            out << "  " << office.chamber << "  " << office.code << "  " << office.name
                << (office.district.empty() ? "" : "  (district " + office.district + ")") << "\n";
        }
        PrintCuts(in.cuts, out);
    }
    return 0;
}

namespace {

// Both import commands come through here and differ only in what, which picks the kind of file and
// the wording of the result.
int Import(const CommandLine& line, Imported what) {
    if (line.operands.size() != 1) {
        // The qualification is needed: the two-argument Fail in the unnamed namespace hides this
        // one from a plain call.
        return voxserver::Fail("import takes one CSV file");
    }
    auto db = OpenDatabase(line);
    return db ? DirectoryImport(*db, what, line.operands[0], line.Has("replace"), std::cout,
                                std::cerr)
              : 1;
}

} // namespace

int RecipientsImportCommand(const CommandLine& line) {
    return Import(line, Imported::Offices);
}

int DistrictsImportCommand(const CommandLine& line) {
    return Import(line, Imported::Crosswalk);
}

int DistrictsLookupCommand(const CommandLine& line) {
    if (line.operands.size() != 1) {
        return voxserver::Fail("districts lookup takes a ZIP code");
    }
    auto db = OpenDatabase(line);
    return db ? DistrictsLookup(*db, line.operands[0], line.Text("state"), std::cout, std::cerr)
              : 1;
}

} // namespace voxserver
