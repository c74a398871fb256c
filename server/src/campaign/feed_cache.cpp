/*
 * Prebuilds the feed bytes for the four pairings of upgrade offer and alert flag, then picks them
 * by the voter's location. Without roles one set answers everyone. With roles, For turns state and
 * ZIP code into an office set number and builds that set's feeds on first request, in a map
 * guarded by a shared mutex.
 */
#include "campaign/feed_cache.h"

#include <mutex>

#include "campaign/recipient_match.h"

namespace voxserver {

FeedVariants FeedCache::Build(const Campaign& campaign) {
    FeedVariants variants;
    for (int upgrade = 0; upgrade < 2; ++upgrade) {
        for (uint32_t alert = 0; alert < 2; ++alert) {
            variants.feeds[upgrade][alert] = BuildFeed(campaign, upgrade == 1, alert);
        }
    }
    return variants;
}

// fixed_ is built from tailored_, so tailored_ must stay declared before it in the class.
FeedCache::FeedCache(const Campaign& campaign, CacheCounts* counts)
    : campaign_(campaign), counts_(counts), tailored_(HasRoles(campaign)),
      fixed_(Build(tailored_ ? TailorCampaign(campaign, OfficeDirectory::Unknown) : campaign)) {}

const FeedVariants& FeedCache::For(std::string_view state, std::string_view zip5) const {
    if (!tailored_) {
        return fixed_;
    }
    int set = campaign_.offices.SetFor(state, zip5);
    if (set == OfficeDirectory::Unknown) {
        return fixed_;
    }
    {
        std::shared_lock lock(mutex_);
        auto found = bySet_.find(set);
        if (found != bySet_.end()) {
            if (counts_) {
                counts_->hits.fetch_add(1, std::memory_order_relaxed);
            }
            return *found->second;
        }
    }
    if (counts_) {
        counts_->misses.fetch_add(1, std::memory_order_relaxed);
    }
    // Built outside the lock; a second request for the same set keeps the first one stored.
    auto built = std::make_unique<const FeedVariants>(Build(TailorCampaign(campaign_, set)));
    std::unique_lock lock(mutex_);
    auto [found, added] = bySet_.emplace(set, std::move(built));
    // The reference outlives the lock: entries are not erased, and a rehash moves the pointer, not
    // the feeds.
    return *found->second;
}

} // namespace voxserver
