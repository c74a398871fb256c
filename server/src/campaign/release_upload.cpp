/*
 * Publishes a release that arrives as bytes in memory by putting it through the same path-based
 * checks as a file on disk. PublishUploadedRelease writes the bytes into a private temporary
 * folder, CheckReleaseProgram reads them back and checks them, and PublishVersion then stores what
 * was read. The folder lasts until the function returns, so the external tools can open the path
 * during the checks.
 */
#include "campaign/release_upload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "campaign/campaign_store.h"
#include "storage/audit.h"

namespace voxserver {
namespace {

// A folder of this process's own, removed with what it holds.
class PrivateFolder {
  public:
    PrivateFolder() {
        // mkdtemp overwrites the six X's in place, so it needs a writable string. If it fails,
        // path_ stays empty, which the user of the folder must test.
        std::string pattern = (std::filesystem::temp_directory_path() / "voxrelease-XXXXXX");
        if (mkdtemp(pattern.data())) {
            path_ = pattern;
        }
    }
    ~PrivateFolder() {
        if (!path_.empty()) {
            // The error_code overload reports a failed removal instead of throwing out of the
            // destructor.
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    // A copy would give the folder two owners, and the first one destroyed would remove it under
    // the other.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

bool WriteBytes(const std::string& path, const std::string& bytes) {
    // O_EXCL refuses a name that already exists, and mode 0600 keeps the file to its owner.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    size_t written = 0;
    while (written < bytes.size()) {
        // write may take fewer bytes than asked, so the loop continues from what was written.
        ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            close(fd);
            return false;
        }
        written += static_cast<size_t>(n);
    }
    // close can report a write error that came late, so its result counts.
    return close(fd) == 0;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        // Stepping past the inserted text keeps a replacement that contains from from being
        // replaced again without end. from must not be empty.
        at += to.size();
    }
}

} // namespace

bool CheckReleaseProgram(const std::string& version, const std::string& path,
                         const ReleaseTrust& trust, std::string& program, std::string& error) {
    if (!IsVersionText(version)) {
        error = "a version is 1 to 15 letters, digits, '.', '-' or '_'";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (in) {
        // program is filled before the signature is checked, so use it only when the function
        // returns true.
        program.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!in.is_open() || in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    if (!CheckReleaseFile(path, version, trust, error)) {
        error = "not published: " + error;
        return false;
    }
    return true;
}

bool PublishUploadedRelease(Database& db, const ReleaseUpload& upload, const ReleaseTrust& trust,
                            const AuditActor& by, std::string& error) {
    PrivateFolder folder;
    std::string path = folder.Path() + "/program.exe";
    if (folder.Path().empty() || !WriteBytes(path, upload.program)) {
        error = "cannot keep the upload for its checks";
        return false;
    }
    std::string program;
    if (!CheckReleaseProgram(upload.version, path, trust, program, error)) {
        // The checks name the temporary path; the uploader sees the name they gave, as in
        // "setup.exe carries no Authenticode signature".
        ReplaceAll(error, path, upload.fileName);
        return false;
    }
    if (!PublishVersion(db, upload.version, program, upload.note, error, &by)) {
        error = "not published: " + error;
        return false;
    }
    return true;
}

} // namespace voxserver
