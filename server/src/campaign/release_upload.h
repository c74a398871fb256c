// A program release as publish-version takes it from disk and a page receives it uploaded: the
// same checks in the same order (the version's form, the file's signature and version
// information, then what the stored releases allow), with the same refusals.
#pragma once
#include <string>

#include "campaign/release_check.h"

namespace voxserver {

class Database;
struct AuditActor;

// The checks made before the database is opened: true with the file's bytes in program.
bool CheckReleaseProgram(const std::string& version, const std::string& path,
                         const ReleaseTrust& trust, std::string& program, std::string& error);

struct ReleaseUpload {
    std::string version;
    std::string fileName; // as the uploader named it; refusals name the file so
    std::string program;  // its bytes
    std::string note;
};

// Checks the upload as the command checks a file (kept in a private temporary folder meanwhile)
// and publishes it as by; false with error set as the command would say it.
bool PublishUploadedRelease(Database& db, const ReleaseUpload& upload, const ReleaseTrust& trust,
                            const AuditActor& by, std::string& error);

} // namespace voxserver
