#include "votes/recent_votes.h"

#include <ctime>

#include "storage/database.h"

namespace voxserver {

std::optional<int64_t> VotesSince(Database& db, std::chrono::system_clock::time_point since) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(since);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // received_at is the same ISO form: its text order is its time order.
    Statement count(db, "SELECT COUNT(*) FROM votes WHERE received_at >= ?");
    if (!count.Bind(1, std::string(stamp)).Step()) {
        return std::nullopt;
    }
    return count.Int(0);
}

} // namespace voxserver
