#include "campaign/directory_upload.h"

#include <vector>

#include "storage/audit.h"

namespace voxserver {

ImportOutcome ImportDirectoryFile(Database& db, Imported what, std::string_view bytes,
                                  const std::string& fileName, bool replace, const AuditActor& by) {
    ImportOutcome outcome;
    bool stored;
    if (what == Imported::Offices) {
        std::vector<Office> offices;
        stored = ParseOffices(bytes, fileName, offices, outcome.error, &outcome.notes) &&
                 ImportOffices(db, offices, outcome.error, replace, &by);
        outcome.stored = offices.size();
    } else {
        std::vector<ZipDistrict> rows;
        stored = ParseCrosswalk(bytes, fileName, rows, outcome.error, &outcome.notes) &&
                 ImportCrosswalk(db, rows, outcome.error, replace, &by);
        outcome.stored = rows.size();
    }
    if (!stored) {
        if (outcome.error.empty()) {
            outcome.error = "the import failed";
        }
        outcome.stored = 0;
        outcome.refusal = PartCsvRefusal(fileName, outcome.error);
    }
    return outcome;
}

} // namespace voxserver
