// The administration commands of the directory of offices and the crosswalk: imports, listings,
// ZIP code look-ups. Each returns the command's exit status.
#pragma once
#include <ostream>
#include <string>

#include "campaign/directory_upload.h"
#include "cli/command_line.h"

namespace voxserver {

class Database;

// Reads path and replaces what is stored; nothing changes when a line is refused, or when the
// import would remove more than half of what is stored and replace is false. Prints what it
// stored and what does not meet.
int DirectoryImport(Database& db, Imported what, const std::string& path, bool replace,
                    std::ostream& out, std::ostream& err);
// The campaign's own recipients, then the offices, as CSV.
bool ListRecipients(Database& db, std::ostream& out);
// The districts of a ZIP code (in one state when state is given) and their offices.
int DistrictsLookup(Database& db, const std::string& zip, const std::string& state,
                    std::ostream& out, std::ostream& err);

inline constexpr char RecipientsImportUsage[] =
    "  recipients import FILE.csv [--replace]   replace the directory of offices\n";
// Shared by both imports.
inline constexpr OptionDeclaration ImportOptions[] = {
    FlagOption("replace", "even when the file removes more than half of what is stored"),
};
int RecipientsImportCommand(const CommandLine& line);

inline constexpr char DistrictsImportUsage[] =
    "  districts import FILE.csv [--replace]    replace the ZIP-to-district crosswalk\n";
int DistrictsImportCommand(const CommandLine& line);

inline constexpr char DistrictsLookupUsage[] =
    "  districts lookup ZIP [--state XX]     the districts and offices of a ZIP code\n";
inline constexpr OptionDeclaration DistrictsLookupOptions[] = {
    TextOption("state", "XX", "only the districts in this state"),
};
int DistrictsLookupCommand(const CommandLine& line);

} // namespace voxserver
