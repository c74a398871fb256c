// The published tallies as of the last reading, read again only on a coarse schedule (and when
// the campaign changes), never for each vote: figures that moved with every vote would tell
// each vote by the difference between two readings. The status page and its chart show the same
// reading.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "votes/published_tallies.h"

namespace voxserver {

class TallySnapshot {
  public:
    using Clock = std::chrono::steady_clock;
    // interval 0: read for every use.
    explicit TallySnapshot(std::chrono::milliseconds interval) : interval_(interval) {}
    TallySnapshot(const TallySnapshot&) = delete;
    TallySnapshot& operator=(const TallySnapshot&) = delete;

    std::shared_ptr<const PublishedTallies> Get(int64_t revision, Clock::time_point now,
                                                const std::function<PublishedTallies()>& read);

  private:
    const std::chrono::milliseconds interval_;
    std::mutex mutex_; // held while reading: the others want that reading too
    std::shared_ptr<const PublishedTallies> tallies_;
    int64_t revision_ = 0;
    Clock::time_point readAt_;
};

} // namespace voxserver
