// Files the build names by their Unix paths, as Windows programs under Wine see them.
#pragma once
#include <string>

// A Unix path (as the build passes them) named the way Windows programs under Wine see it.
std::string WindowsPathOf(const char* unixPath);
// The whole content of a file; "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
