// How many votes came in lately, for the administration's dashboard.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

namespace voxserver {

class Database;

// Votes received at or after since; nullopt when they cannot be counted.
std::optional<int64_t> VotesSince(Database& db, std::chrono::system_clock::time_point since);

} // namespace voxserver
