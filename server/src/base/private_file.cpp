#include "base/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace voxserver {
namespace {

// Opens path with flags, creating it with exactly PrivateFileMode (the umask may take bits away
// from what open asks, never add them; fchmod sets the mode as asked). -1 with errno.
int OpenCreating(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, PrivateFileMode);
    if (fd >= 0) {
        if (fchmod(fd, PrivateFileMode) != 0) {
            int cause = errno;
            close(fd);
            errno = cause;
            return -1;
        }
        return fd;
    }
    if (errno != EEXIST) {
        return -1;
    }
    return open(path.c_str(), flags | O_CLOEXEC);
}

} // namespace

void CreatePrivateFileIfMissing(const std::string& path) {
    // An existing file is not opened at all: closing any descriptor of a database file drops
    // every POSIX lock this process holds on it, those of its open SQLite connections included.
    // When it cannot be made (no such folder, a read-only one), whoever opens it next explains.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, PrivateFileMode);
    if (fd >= 0) {
        fchmod(fd, PrivateFileMode); // the umask may have taken bits away
        close(fd);
    }
}

bool CreateNewPrivateFile(const std::string& path, std::string& error) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, PrivateFileMode);
    if (fd < 0 || fchmod(fd, PrivateFileMode) != 0) {
        error = path + (errno == EEXIST ? " exists already: nothing was overwritten"
                                        : ": " + std::string(std::strerror(errno)));
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    close(fd);
    return true;
}

FILE* OpenPrivateFile(const std::string& path, bool append, std::string& error) {
    int fd = OpenCreating(path, O_WRONLY | (append ? O_APPEND : O_TRUNC));
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    FILE* file = fdopen(fd, append ? "a" : "w");
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        close(fd);
    }
    return file;
}

std::string ReadableByOthers(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || (info.st_mode & 0077) == 0) {
        return "";
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return path + " can be read by other users (mode " + mode + "): it holds voters' details; " +
           "chmod 600 it and its -wal and -shm files";
}

} // namespace voxserver
