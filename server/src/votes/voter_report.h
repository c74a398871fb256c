// What is stored about a voter, written for a person to read, or as a JSON export for them to
// take (UTF-8, every stored column under its own name).
#pragma once
#include <ostream>
#include <string>

#include "votes/voter_data.h"

namespace voxserver {

void PrintVoterData(const VoterData& data, std::ostream& out);
std::string VoterDataJson(const VoterData& data);

} // namespace voxserver
