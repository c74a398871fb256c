// Which program a downloaded update is: the product name and version of its version resource.
#pragma once

// True when the file's version resource names this program and a version newer than the running
// one's.
bool UpdateIsNewerRelease(const char* path);
