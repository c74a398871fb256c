// The tallies page, with the small-count suppression of the public status page, and the votes
// exported as a CSV file.
#pragma once
#include <cstdint>

#include "web/admin/action_pages.h"

namespace voxserver {

// GET /tallies; threshold is the status page's own.
PageResult ShowTallies(Database& db, int64_t threshold, bool canExport);
// GET /votes.csv: every vote, as votes export writes them; written to the audit trail, since it
// hands over the voters' details.
PageResult ExportVotesPage(Database& db, const AuditActor& by);

} // namespace voxserver
