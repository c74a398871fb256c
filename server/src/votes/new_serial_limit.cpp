/*
 * Keeps a token bucket for each client, in shards picked by the client's hash, so that clients in
 * different shards do not wait on one lock.
 */
#include "votes/new_serial_limit.h"

#include <algorithm>
#include <functional>

namespace voxserver {

bool NewSerialLimit::Take(std::string_view client, Clock::time_point now) {
    Shard& shard = shards_[std::hash<std::string_view>{}(client) % ShardCount];
    std::lock_guard<std::mutex> lock(shard.mutex);
    if (shard.buckets.size() >= BucketsMax) {
        shard.buckets.clear();
    }
    auto [found, added] = shard.buckets.try_emplace(std::string(client));
    Bucket& bucket = found->second;
    if (added) {
        bucket.filledAt = now;
    } else {
        // In minutes: after 30 s, 3 tokens become 3 + 0.5 × 10 = 8, capped at Burst.
        std::chrono::duration<double, std::ratio<60>> since = now - bucket.filledAt;
        bucket.tokens = std::min(Burst, bucket.tokens + since.count() * PerMinute);
        bucket.filledAt = now;
    }
    if (bucket.tokens < 1) {
        return false;
    }
    bucket.tokens -= 1;
    return true;
}

} // namespace voxserver
