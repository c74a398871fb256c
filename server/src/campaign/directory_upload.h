// Importing the directory of offices or the crosswalk from a file's bytes, as the command reads
// it from disk and a page receives it uploaded: read strictly, stored whole, the refusal in its
// parts (file, line, field) and nothing changed on a refusal.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "base/csv_table.h"
#include "campaign/office_import.h"

namespace voxserver {

class Database;
struct AuditActor;

enum class Imported { Offices, Crosswalk };

struct ImportOutcome {
    size_t stored = 0; // offices, or crosswalk rows
    ImportNotes notes;
    std::string error;  // empty once stored
    CsvRefusal refusal; // the error in its parts

    bool Ok() const { return error.empty(); }
};

// Replaces the stored offices (or crosswalk) with the file's; see ImportOffices for what is
// refused beyond the file's own lines and when replace is needed. The import is audited as by's.
ImportOutcome ImportDirectoryFile(Database& db, Imported what, std::string_view bytes,
                                  const std::string& fileName, bool replace, const AuditActor& by);

} // namespace voxserver
