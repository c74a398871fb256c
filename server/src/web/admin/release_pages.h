// The releases page: every release, a signed program uploaded and checked exactly as
// publish-version checks its file, and a release withdrawn.
#pragma once
#include "campaign/release_check.h"
#include "web/admin/action_pages.h"

namespace voxserver {

struct HttpRequest;

// GET /releases
PageResult ShowReleases(Database& db, const FormValues& query);
// POST /releases: a multipart form with version, program (the file) and note.
PageResult UploadRelease(Database& db, const HttpRequest& request, const ReleaseTrust& trust,
                         const AuditActor& by);
// POST /releases/withdraw (version)
PageResult WithdrawReleasePage(Database& db, const FormValues& form, const AuditActor& by);

} // namespace voxserver
