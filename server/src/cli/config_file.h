// A command's options from a file (serve --config /etc/voxserver/voxserver.conf): one
// `name = value` a line, the option's name without its dashes; `#` begins a comment. An option
// given on the command line wins over the file's.
#pragma once
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace voxserver {

// When words give --config FILE (and groups declare it), puts the file's options that words do
// not give in front of them. False with the file, its line and the reason when a line is not
// an option of groups or its value is refused.
bool AddConfigFile(const OptionGroups& groups, std::vector<std::string>& words, std::string& error);

} // namespace voxserver
