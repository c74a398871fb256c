/*
 * Hands out one shared reading of the tallies until its interval ends or the campaign's revision
 * changes.
 */
#include "web/tally_snapshot.h"

namespace voxserver {

std::shared_ptr<const PublishedTallies>
TallySnapshot::Get(int64_t revision, Clock::time_point now,
                   const std::function<PublishedTallies()>& read) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tallies_ && revision_ == revision && now - readAt_ < interval_) {
        return tallies_;
    }
    // Read before anything is assigned: if it throws, the previous reading stays.
    tallies_ = std::make_shared<const PublishedTallies>(read());
    revision_ = revision;
    readAt_ = now;
    return tallies_;
}

} // namespace voxserver
