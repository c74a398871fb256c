// Which program a downloaded update is, by what its version resource says, and the order of
// versions that the program and the server share.
#pragma once
#include <cstdint>

// The order of two versions: -1 when first is older than second, 0 when they are the same
// version, +1 when first is newer. Runs of digits compare by their numbers ("1.10" after "1.9",
// "10.0" after "9.9"; "1.09" and "1.9" are the same version), everything else byte by byte; a
// version that is the start of another is the older one ("1.2" before "1.2.1" and "1.2-beta").
int32_t VersionOrder(const char* first, const char* second);

// True when productName is this program's and version is newer than the running program's.
bool IsNewerReleaseOfThisProgram(const char* productName, const char* version);
