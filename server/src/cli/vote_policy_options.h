// serve's settings of confirmation by e-mail and of the bounds on votes.
#pragma once
#include <string>

#include "cli/command_line.h"
#include "web/vox_server.h"

namespace voxserver {

// The bounds' defaults, then what the command line gives; false with error set for a value
// that cannot be used.
bool ReadVotePolicyOptions(const CommandLine& line, ServerOptions& options, std::string& error);

} // namespace voxserver
