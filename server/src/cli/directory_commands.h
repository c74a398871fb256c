// The administration commands of the directory of offices and the crosswalk: imports, listings,
// ZIP code look-ups and the tallies by district. Each returns the command's exit status.
#pragma once
#include <ostream>
#include <string>

namespace voxserver {

class Database;

enum class Imported { Offices, Crosswalk };

// Reads path and replaces what is stored; nothing changes when a line is refused.
int DirectoryImport(Database& db, Imported what, const std::string& path, std::ostream& out,
                    std::ostream& err);
// The campaign's own recipients, then the offices, as CSV.
bool ListRecipients(Database& db, std::ostream& out);
// The districts of a ZIP code (in one state when state is given) and their offices.
int DistrictsLookup(Database& db, const std::string& zip, const std::string& state,
                    std::ostream& out, std::ostream& err);
// threshold: "" for the default.
int DistrictTalliesCommand(Database& db, const std::string& threshold, std::ostream& out,
                           std::ostream& err);

} // namespace voxserver
