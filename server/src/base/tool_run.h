// Runs a well-known tool (osslsigncode, exiftool, openssl) with its arguments, no shell between,
// and keeps what it printed.
#pragma once
#include <string>
#include <vector>

namespace voxserver {

struct ToolResult {
    bool started = false; // false: the tool could not be run (not installed)
    int exitCode = -1;
    std::string output; // standard output and standard error, in the order written
};

ToolResult RunTool(const std::vector<std::string>& argv);

} // namespace voxserver
