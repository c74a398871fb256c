/*
 * Shows the published tallies and hands out the votes as a CSV file. The export is built whole in
 * memory, so that a failure at any point can still be answered with an error instead of a partial
 * file.
 */
#include "web/admin/tally_pages.h"

#include <sstream>

#include "storage/audit.h"
#include "storage/database.h"
#include "votes/exports.h"
#include "votes/published_tallies.h"
#include "web/admin/tally_views.h"

namespace voxserver {

PageResult ShowTallies(Database& db, int64_t threshold, bool canExport) {
    return PageResult::Page(200, "Tallies", "tallies",
                            TalliesView(LoadPublishedTallies(db, threshold), threshold, canExport));
}

PageResult ExportVotesPage(Database& db, const AuditActor& by) {
    std::ostringstream csv;
    std::string error;
    // Read first, without holding the database's write lock while the votes are written out.
    bool exported = ExportVotes(db, csv);
    Transaction transaction(db);
    // Each step runs only if the one before succeeded. The file is returned only after the commit,
    // so no export is handed over without its audit entry stored.
    if (!exported || !transaction.Began() || !RecordAudit(db, by, "votes export", "", error) ||
        !transaction.Commit()) {
        PageResult failed;
        failed.status = 503;
        failed.download = "The votes cannot be read now; try again.\n";
        failed.downloadType = "text/plain; charset=utf-8";
        return failed;
    }
    PageResult file;
    file.download = csv.str();
    file.downloadType = "text/csv; charset=windows-1252";
    file.downloadName = "votes.csv";
    return file;
}

} // namespace voxserver
