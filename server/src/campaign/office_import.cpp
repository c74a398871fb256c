/*
 * Reads the CSV files of offices and of ZIP-to-district rows into checked records, and moves such
 * records in and out of the database. A parser normalises and checks line by line and gives back
 * all rows or none; an importer then replaces the whole table in one transaction. The importers
 * rely on the parsers' checks and test for themselves only what needs stored data. Both end in
 * Commit, which records the audit entry and raises the campaign revision together with the rows.
 * The Load functions and LookupZip read the rows back.
 */
#include "campaign/office_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <tuple>

#include "base/counted.h"
#include "base/csv_table.h"
#include "base/text_checks.h"
#include "base/usps_states.h"
#include "campaign/campaign.h"
#include "campaign/district_label.h"
#include "storage/audit.h"
#include "storage/database.h"

namespace voxserver {
namespace {

// The enumerators index a record's cells, so their order must match the column table below; a new
// column goes into both at the same place.
enum OfficeColumn { OCode, OName, OChamber, OState, ODistrict, OEmail, OWebForm };
constexpr std::array<CsvColumn, 7> OfficeColumns = {{
    {"code", true},
    {"name", true},
    {"chamber", true},
    {"state", true},
    {"district", true},
    {"email", true},
    {"web_form", false},
}};

// Kept in step with CrosswalkColumns in the same way.
enum CrosswalkColumn { CState, CZip5, CDistrict, CShare };
constexpr std::array<CsvColumn, 4> CrosswalkColumns = {{
    {"state", true},
    {"zip5", true},
    {"district", true},
    {"share", false},
}};

// Shares are stored in millionths.
constexpr double SharePpm = 1e6;

// The parameter is unsigned char on purpose: where char is signed, windows-1252 letters from 0x80
// up would be negative and count as below 0x20.
bool HasControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

std::string Quote(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string Length(std::string_view text) {
    return Counted(text.size(), "character");
}

// Why a code-like text (letters, digits, '-' and '_') is refused, or "" when it is not.
std::string CodeTextProblem(std::string_view text, size_t most, const char* what) {
    // The tests run from the most telling message to the least: length is tested before
    // IsCodeText, which is given the same limit, so that a long text is reported by its length and
    // not as having a bad character.
    if (text.empty()) {
        return std::string("the ") + what + " is empty";
    }
    if (text.size() > most) {
        return Quote(text) + " is " + Length(text) + "; a " + what + " is at most " +
               std::to_string(most);
    }
    if (!IsCodeText(text, most)) {
        return Quote(text) + " has a character other than letters, digits, '-' and '_'";
    }
    return "";
}

// A share is a decimal fraction above 0 and at most 1, such as 0.62 or 1.
bool ParseShare(const std::string& text, double& share) {
    // The filter lets through digits and at most one inner point, so strtod never meets a sign, an
    // exponent, "inf" or a hex number. ".5" and "1." are refused here; "0" and "1.5" pass the
    // filter and fail the range test below. share is written even when that test fails, so callers
    // use it only on true.
    if (text.empty() || text.size() > 12 ||
        !std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) ||
        std::count(text.begin(), text.end(), '.') > 1 || text.front() == '.' ||
        text.back() == '.') {
        return false;
    }
    share = std::strtod(text.c_str(), nullptr);
    return share > 0 && share <= 1;
}

std::string NameProblem(const Office& office) {
    // The feed sends "name~code~1" in one recipient entry of the program's slot.
    size_t nameMax = EntryMax - office.code.size() - 4;
    const std::string& name = office.name;
    if (name.empty()) {
        return "the name is empty";
    }
    if (name.size() > nameMax) {
        return "the name is " + Length(name) + "; with the code " + office.code + ", at most " +
               std::to_string(nameMax) + " fit the program's entry of 127";
    }
    if (HasControlByte(name)) {
        return "the name has a control character (a tab or a line break); it is one line";
    }
    if (name.find('~') != std::string::npos) {
        return "the name has a '~', which separates the parts of the program's entry";
    }
    if (name[0] == '0') {
        return "the name begins with 0, which the program reads as an empty entry";
    }
    return "";
}

std::string EmailProblem(const std::string& address) {
    if (address.size() > EntryMax) {
        return Quote(address) + " is " + Length(address) + "; an e-mail address is at most 127";
    }
    // An empty address passes, as it does for the web form; CheckOffice refuses an office that has
    // neither.
    if (!address.empty() && !IsEmailAddress(address)) {
        return Quote(address) + " is not an e-mail address";
    }
    return "";
}

std::string WebFormProblem(const std::string& form) {
    if (form.size() > WebFormMax) {
        return "the web form is " + Length(form) + "; a web form is at most 255";
    }
    if (HasControlByte(form)) {
        return "the web form has a control character";
    }
    if (!form.empty() && !form.starts_with("http://") && !form.starts_with("https://")) {
        return Quote(form) + " is not an http:// or https:// address";
    }
    return "";
}

// Stops at the first problem and words it with file, line and column. The code comes first because
// NameProblem computes its limit from the code's length. The record must already hold the
// normalised district and the lower-cased address, since these are the texts that get stored.
bool CheckOffice(const Office& office, const std::string& fileName, int line, std::string& error) {
    auto fail = [&](const char* field, const std::string& message) {
        error = CsvFieldError(fileName, line, field, message);
        return false;
    };
    if (std::string problem = CodeTextProblem(office.code, QuestionCodeMax, "code");
        !problem.empty()) {
        return fail("code", problem);
    }
    if (IsReservedFieldName(office.code)) {
        return fail("code", Quote(office.code) + " is a field name of the vote form");
    }
    if (std::string problem = NameProblem(office); !problem.empty()) {
        return fail("name", problem);
    }
    // IsChamberText refuses long words too; this test comes first so that the message can give the
    // length.
    if (office.chamber.size() > ChamberMax) {
        return fail("chamber", Quote(office.chamber) + " is " + Length(office.chamber) +
                                   "; a chamber word is at most " + std::to_string(ChamberMax));
    }
    if (!IsChamberText(office.chamber)) {
        return fail("chamber", Quote(office.chamber) +
                                   " is not a chamber word (lower-case letters, digits and "
                                   "'-', such as senate, house or state-senate)");
    }
    if (!IsUspsStateCode(office.state)) {
        return fail("state", Quote(office.state) + " is not the USPS code of a state");
    }
    // CodeTextProblem also reports an empty text, but for an office an empty district means the
    // whole state, so the condition drops that case. The crosswalk parser has no such exception.
    if (std::string problem = CodeTextProblem(office.district, DistrictMax, "district label");
        !office.district.empty() && !problem.empty()) {
        return fail("district", problem + " (empty for the whole state)");
    }
    if (std::string problem = EmailProblem(office.address); !problem.empty()) {
        return fail("email", problem);
    }
    if (std::string problem = WebFormProblem(office.webForm); !problem.empty()) {
        return fail("web_form", problem);
    }
    // Both fields are well formed by now, so what is left to test is that one of them is present.
    if (office.address.empty() && office.webForm.empty()) {
        return fail("email", "an office needs an e-mail address or a web form");
    }
    return true;
}

// The label as stored, counted in notes when it was written otherwise.
std::string StoredLabel(const std::string& label, ImportNotes* notes) {
    LabelChange change;
    std::string normal = NormalDistrict(label, &change);
    // notes may be null, when the caller wants no counts; the label is normalised all the same.
    if (notes && change == LabelChange::LeadingZeros) {
        ++notes->paddedLabels;
    } else if (notes && change == LabelChange::AtLarge) {
        ++notes->atLargeLabels;
    }
    return normal;
}

// An import that would remove more than half of what is stored is most likely the wrong file,
// or a part of the right one: it needs --replace.
bool GuardRemoval(Database& db, const char* sql, const std::set<std::string>& kept,
                  const char* table, const char* noun, std::string& error) {
    // The query must give, as its first column, the key spelled exactly as in kept; any difference
    // counts as a removal.
    Statement stored(db, sql);
    size_t total = 0, removed = 0;
    while (stored.Step()) {
        ++total;
        removed += kept.count(stored.Text(0)) == 0 ? 1 : 0;
    }
    // Step gives false at the end of the rows and also on an error. Without this test a broken
    // read would look like a short table and could let a large removal pass.
    if (stored.Failed()) {
        error = "cannot read the stored " + std::string(table) + ": " + db.LastError();
        return false;
    }
    // Exactly half is still allowed: of 10 stored rows, losing 5 gives 10 <= 10 and passes, losing
    // 6 gives 12 > 10 and is refused. An empty table gives 0 <= 0, so a first import needs no
    // --replace.
    if (2 * removed <= total) {
        return true;
    }
    error = "the new " + std::string(table) + " would remove " + std::to_string(removed) +
            " of the " + Counted(total, std::string("stored ") + noun) +
            "; give --replace to replace them";
    return false;
}

// Called inside the import's transaction, so the revision goes up exactly when the new rows are
// committed.
bool BumpRevision(Database& db) {
    return db.Exec("UPDATE meta SET value = value + 1 WHERE key = 'campaign_revision'");
}

bool Commit(Database& db, Transaction& transaction, std::string& error, const AuditActor* by,
            const char* action, const std::string& detail) {
    // The audit entry is written before the commit, so it is stored with the change or not at all,
    // and an import that cannot be recorded is not committed. With by null there is no entry.
    if (by && !RecordAudit(db, *by, action, detail, error)) {
        return false;
    }
    if (!BumpRevision(db) || !transaction.Commit()) {
        error = "cannot commit: " + db.LastError();
        return false;
    }
    return true;
}

} // namespace

// On false, offices is empty and error names the place; a caller never gets the lines read before
// the bad one. notes may be null. It is filled as the lines are read, so after a failure it may
// hold counts from a part of the file.
bool ParseOffices(std::string_view text, const std::string& fileName, std::vector<Office>& offices,
                  std::string& error, ImportNotes* notes) {
    offices.clear();
    std::vector<CsvRecord> records;
    if (!ReadCsvTable(text, fileName, OfficeColumns, records, error,
                      notes ? &notes->csv : nullptr)) {
        return false;
    }
    std::set<std::string> codes;
    for (CsvRecord& record : records) {
        std::vector<std::string>& cell = record.cells;
        // The initialisers follow the field order of Office. The cells are copied, not moved,
        // because cell[OEmail] is compared with the stored address further down.
        Office office{cell[OCode],
                      cell[OName],
                      cell[OChamber],
                      cell[OState],
                      StoredLabel(cell[ODistrict], notes),
                      LowerCase(cell[OEmail]),
                      cell[OWebForm]};
        if (!CheckOffice(office, fileName, record.line, error)) {
            offices.clear();
            return false;
        }
        // Codes must be unique in the file, as recipients are found by code; the second office
        // with the same code is the one reported.
        if (!codes.insert(office.code).second) {
            error = CsvFieldError(fileName, record.line, "code",
                                  office.code + " is given to an office above");
            offices.clear();
            return false;
        }
        // The note keeps the spelling of the file, with its line, so that the operator can find it
        // there.
        if (notes && office.address != cell[OEmail]) {
            notes->loweredAddresses.push_back(cell[OEmail] + " (line " +
                                              std::to_string(record.line) + ")");
        }
        offices.push_back(std::move(office));
    }
    return true;
}

// Gives all rows or none, as ParseOffices does. A district is required here, while a share may be
// missing and then stays 0, which stands for "not given".
bool ParseCrosswalk(std::string_view text, const std::string& fileName,
                    std::vector<ZipDistrict>& rows, std::string& error, ImportNotes* notes) {
    rows.clear();
    std::vector<CsvRecord> records;
    if (!ReadCsvTable(text, fileName, CrosswalkColumns, records, error,
                      notes ? &notes->csv : nullptr)) {
        return false;
    }
    std::set<std::tuple<std::string, std::string, std::string>> pairs;
    for (CsvRecord& record : records) {
        std::vector<std::string>& cell = record.cells;
        // Clearing the rows inside fail makes each refusal below leave the caller an empty list.
        auto fail = [&](const char* field, const std::string& message) {
            error = CsvFieldError(fileName, record.line, field, message);
            rows.clear();
            return false;
        };
        ZipDistrict row{cell[CState], cell[CZip5], StoredLabel(cell[CDistrict], notes), 0};
        if (!IsUspsStateCode(row.state)) {
            return fail("state", Quote(row.state) + " is not the USPS code of a state");
        }
        if (!IsZip5(row.zip5)) {
            return fail("zip5", Quote(row.zip5) + " is not a five-digit ZIP code");
        }
        if (std::string problem = CodeTextProblem(row.district, DistrictMax, "district label");
            !problem.empty()) {
            return fail("district", problem);
        }
        if (!cell[CShare].empty() && !ParseShare(cell[CShare], row.share)) {
            return fail("share", Quote(cell[CShare]) +
                                     " is not a fraction above 0 and at most 1 (such as 0.62)");
        }
        // The label is already normalised, so "01" and "1" for the same state and ZIP code count
        // as the same row. A ZIP code may still occur in several districts, or in more than one
        // state.
        if (!pairs.emplace(row.state, row.zip5, row.district).second) {
            return fail("district", row.state + " " + row.zip5 + " " + row.district +
                                        " is given on a line above");
        }
        rows.push_back(std::move(row));
    }
    return true;
}

// Replaces the directory as a whole: an office not in the list is gone afterwards. Each refusal
// returns before Commit, so the new rows are not committed. replace lifts only the guard against
// large removals; the tests against the campaign's own recipients and its actions still apply.
bool ImportOffices(Database& db, const std::vector<Office>& offices, std::string& error,
                   bool replace, const AuditActor* by) {
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = "cannot lock the database: " + db.LastError();
        return false;
    }
    // Must run before the DELETE, since it compares the new codes with the stored ones.
    if (!replace) {
        std::set<std::string> kept;
        for (const Office& office : offices) {
            kept.insert(office.code);
        }
        if (!GuardRemoval(db, "SELECT code FROM offices", kept, "directory", "office", error)) {
            return false;
        }
    }
    Statement own(db, "SELECT 1 FROM recipients WHERE code = ?");
    for (const Office& office : offices) {
        // The statement is prepared once and used for each office, so it is reset before the next
        // code is bound.
        own.Reset();
        own.Bind(1, office.code);
        if (own.Step()) {
            error = "office " + office.code +
                    " has the code of one of the campaign's own recipients; give it another";
            return false;
        }
    }
    if (!db.Exec("DELETE FROM offices", &error)) {
        return false;
    }
    Statement insert(db, "INSERT INTO offices (code, name, chamber, state, district, address, "
                         "web_form) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const Office& office : offices) {
        insert.Reset();
        if (!insert.Bind(1, office.code)
                 .Bind(2, office.name)
                 .Bind(3, office.chamber)
                 .Bind(4, office.state)
                 .Bind(5, office.district)
                 .Bind(6, office.address)
                 .Bind(7, office.webForm)
                 .Run()) {
            error = "cannot store office " + office.code + ": " + db.LastError();
            return false;
        }
    }
    // A fixed recipient of an action must keep its address.
    Statement orphan(db, "SELECT i.name, r.code FROM item_recipients r JOIN items i "
                         "ON i.id = r.item_id WHERE r.code NOT LIKE '{%' "
                         "AND r.code NOT IN (SELECT code FROM recipients) "
                         "AND r.code NOT IN (SELECT code FROM offices) ORDER BY i.id, r.slot");
    // The query runs after the inserts, so it judges the new directory. Codes beginning with '{'
    // are exempt; any other must be among the campaign's recipients or the new offices. Only the
    // first one is reported, by item id and then slot.
    if (orphan.Step()) {
        error = "action " + orphan.Text(0) + " names " + orphan.Text(1) +
                " as a recipient, and the new directory drops that office";
        return false;
    }
    return Commit(db, transaction, error, by, "recipients import",
                  Counted(offices.size(), "office") + (replace ? ", replacing" : ""));
}

// Follows the steps of ImportOffices without the recipient tests, since the actions' recipients
// are matched against offices and not against crosswalk rows.
bool ImportCrosswalk(Database& db, const std::vector<ZipDistrict>& rows, std::string& error,
                     bool replace, const AuditActor* by) {
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = "cannot lock the database: " + db.LastError();
        return false;
    }
    if (!replace) {
        std::set<std::string> kept;
        for (const ZipDistrict& row : rows) {
            // Spelled as the query below joins its columns, such as "IL 62704 13". The share is
            // not part of the key, so a file that changes nothing but shares removes no row.
            kept.insert(row.state + " " + row.zip5 + " " + row.district);
        }
        if (!GuardRemoval(db, "SELECT state || ' ' || zip5 || ' ' || district FROM zip_districts",
                          kept, "crosswalk", "row", error)) {
            return false;
        }
    }
    if (!db.Exec("DELETE FROM zip_districts", &error)) {
        return false;
    }
    Statement insert(db, "INSERT INTO zip_districts (state, zip5, district, share_ppm) "
                         "VALUES (?, ?, ?, ?)");
    for (const ZipDistrict& row : rows) {
        insert.Reset();
        insert.Bind(1, row.state).Bind(2, row.zip5).Bind(3, row.district);
        // Rounded, not cut: a decimal fraction often has no exact binary form, and a product just
        // under a whole number would lose a millionth. 0.62 is stored as 620000, and a share not
        // given as 0.
        if (!insert.Bind(4, static_cast<int64_t>(std::llround(row.share * SharePpm))).Run()) {
            error = "cannot store " + row.zip5 + ": " + db.LastError();
            return false;
        }
    }
    return Commit(db, transaction, error, by, "districts import",
                  Counted(rows.size(), "row") + (replace ? ", replacing" : ""));
}

// The order ends in the code, which the parser keeps unique, so the same directory loads in the
// same order each time. OfficeDirectory refers to offices by their position in this list.
std::vector<Office> LoadOffices(Database& db) {
    std::vector<Office> offices;
    Statement rows(db, "SELECT code, name, chamber, state, district, address, web_form "
                       "FROM offices ORDER BY state, chamber, district, code");
    while (rows.Step()) {
        offices.push_back({rows.Text(0), rows.Text(1), rows.Text(2), rows.Text(3), rows.Text(4),
                           rows.Text(5), rows.Text(6)});
    }
    return offices;
}

std::vector<ZipDistrict> LoadCrosswalk(Database& db) {
    std::vector<ZipDistrict> crosswalk;
    Statement rows(db, "SELECT state, zip5, district, share_ppm FROM zip_districts "
                       "ORDER BY state, zip5, district");
    while (rows.Step()) {
        // SharePpm is a double, so the division keeps the fraction: 620000 becomes 0.62, and 0
        // stays "not given".
        crosswalk.push_back({rows.Text(0), rows.Text(1), rows.Text(2), rows.Int(3) / SharePpm});
    }
    return crosswalk;
}

// Searches by ZIP code alone, so the answer may span states; within a state the largest share
// comes first. The text is compared as given: a ZIP+4 suffix must be taken off before the call, or
// no row matches.
std::vector<ZipDistrict> LookupZip(Database& db, const std::string& zip5) {
    std::vector<ZipDistrict> found;
    Statement rows(db, "SELECT state, zip5, district, share_ppm FROM zip_districts WHERE zip5 = ? "
                       "ORDER BY state, share_ppm DESC, district");
    rows.Bind(1, zip5);
    while (rows.Step()) {
        found.push_back({rows.Text(0), rows.Text(1), rows.Text(2), rows.Int(3) / SharePpm});
    }
    return found;
}

} // namespace voxserver
