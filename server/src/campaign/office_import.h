// Importing the directory of offices and the ZIP-to-district crosswalk from the organisation's CSV
// files. An import is whole: every line is checked before the database is touched, and the new
// rows replace the old ones in one transaction.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/csv_table.h"
#include "campaign/office_directory.h"

namespace voxserver {

class Database;
struct AuditActor;

// Longest district label and web form address.
inline constexpr size_t DistrictMax = 16;
inline constexpr size_t WebFormMax = 255;

// What reading a file changed, for the import's summary.
struct ImportNotes {
    CsvNotes csv;
    std::vector<std::string> loweredAddresses; // as the file wrote them, with their lines
    size_t paddedLabels = 0;                   // numeric district labels with leading zeros
    size_t atLargeLabels = 0;                  // at-large labels written otherwise than AL
};

// Header: code,name,chamber,state,district,email[,web_form]; one office a line. E-mail
// addresses are lower-cased and district labels stored as district_label.h has them.
bool ParseOffices(std::string_view text, const std::string& fileName, std::vector<Office>& offices,
                  std::string& error, ImportNotes* notes = nullptr);
// Header: state,zip5,district[,share]; one row for each pair of ZIP code and district.
bool ParseCrosswalk(std::string_view text, const std::string& fileName,
                    std::vector<ZipDistrict>& rows, std::string& error,
                    ImportNotes* notes = nullptr);

// Replace the stored offices (or crosswalk). Offices are refused when a code is one of the
// campaign's own recipients, or when an action names as a fixed recipient an office the new
// directory no longer holds. Without replace, an import that would remove more than half of the
// stored offices (or rows) is refused. With by, the import is written to the audit trail.
bool ImportOffices(Database& db, const std::vector<Office>& offices, std::string& error,
                   bool replace = false, const AuditActor* by = nullptr);
bool ImportCrosswalk(Database& db, const std::vector<ZipDistrict>& rows, std::string& error,
                     bool replace = false, const AuditActor* by = nullptr);

// What is stored: offices by state, chamber, district and code; the crosswalk by state and ZIP.
std::vector<Office> LoadOffices(Database& db);
std::vector<ZipDistrict> LoadCrosswalk(Database& db);
std::vector<ZipDistrict> LookupZip(Database& db, const std::string& zip5);

} // namespace voxserver
