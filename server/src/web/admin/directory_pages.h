// The directory page: the offices and the crosswalk imported from an uploaded CSV file (the
// refusal's file, line and field shown, nothing changed on a refusal), and a ZIP code looked up.
#pragma once
#include "campaign/directory_upload.h"
#include "web/admin/action_pages.h"

namespace voxserver {

struct HttpRequest;

// GET /directory[?zip=ZIP&state=XX]
PageResult ShowDirectory(Database& db, const FormValues& query);
// POST /directory/offices and /directory/crosswalk: a multipart form with the file and replace.
PageResult ImportDirectory(Database& db, Imported what, const HttpRequest& request,
                           const AuditActor& by);

} // namespace voxserver
