// How fast one client may bring new installation serials: a program reports one serial for its
// whole life, so an address that brings many new ones a minute is inventing them, and each
// would add a row to installations and an entry to the cache. A bucket per client address (the
// caller gives an IPv6 address by its /64) of Burst new serials, refilled by PerMinute; a feed
// request beyond it is served as ever, its serial just not recorded.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace voxserver {

class NewSerialLimit {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr double PerMinute = 10;
    static constexpr double Burst = 20;

    // True (and one taken) when client may bring one more new serial at now.
    bool Take(std::string_view client, Clock::time_point now);

  private:
    struct Bucket {
        double tokens = Burst;
        Clock::time_point filledAt;
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Bucket> buckets;
    };
    // Addresses remembered per shard: beyond, the shard starts again (every bucket full), so
    // that a flood of addresses costs bounded memory; 16 × 50,000 × about 100 bytes.
    static constexpr size_t BucketsMax = 50000;
    static constexpr size_t ShardCount = 16;
    std::array<Shard, ShardCount> shards_;
};

} // namespace voxserver
