// Files that hold voters' details (the database, the log, exports) are the server's alone:
// created with mode 0600 whatever the process's umask, and an existing one that others may read
// is pointed out.
#pragma once
#include <cstdio>
#include <string>

namespace voxserver {

inline constexpr unsigned PrivateFileMode = 0600;

// Creates path empty with PrivateFileMode unless it exists.
void CreatePrivateFileIfMissing(const std::string& path);
// Creates path empty with PrivateFileMode; false, with the cause in error, when it exists
// already (nothing is overwritten) or cannot be made.
bool CreateNewPrivateFile(const std::string& path, std::string& error);
// Opens path for appending (the log) or for writing from its start (an export), creating it
// with PrivateFileMode when it is new. nullptr with the cause in error.
FILE* OpenPrivateFile(const std::string& path, bool append, std::string& error);
// "" when path is missing or readable by its owner alone; else a warning naming its mode.
std::string ReadableByOthers(const std::string& path);

} // namespace voxserver
