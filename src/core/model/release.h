// Which program a downloaded update is, by what its version resource says.
#pragma once

// True when productName is this program's and version sorts after the running program's
// version, comparing texts as the start-up does (CompareText: bytes, unsigned, no case folding).
bool IsNewerReleaseOfThisProgram(const char* productName, const char* version);
