// The encoded feeds of a published campaign. When no action names a role every voter gets the
// same bytes; otherwise there is one set of feeds per distinct set of offices the crosswalk gives,
// built on its first request and kept until the campaign changes.
#pragma once
#include <memory>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

#include "base/metrics.h"
#include "campaign/campaign.h"
#include "campaign/feed_builder.h"

namespace voxserver {

struct FeedVariants {
    BuiltFeed feeds[2][2]; // [upgrade offered][alert flag]
};

class FeedCache {
  public:
    // campaign must outlive the cache.
    // counts (when given) is told of every lookup of a tailored feed; it outlives the cache.
    explicit FeedCache(const Campaign& campaign, CacheCounts* counts = nullptr);
    FeedCache(const FeedCache&) = delete;
    FeedCache& operator=(const FeedCache&) = delete;

    // The feeds for a voter of this state and ZIP code.
    const FeedVariants& For(std::string_view state, std::string_view zip5) const;
    // The feeds of a voter whose offices are not known: the fixed recipients only.
    const FeedVariants& Fixed() const { return fixed_; }

  private:
    static FeedVariants Build(const Campaign& campaign);

    const Campaign& campaign_;
    CacheCounts* counts_;
    bool tailored_;
    FeedVariants fixed_;
    mutable std::shared_mutex mutex_;
    mutable std::unordered_map<int, std::unique_ptr<const FeedVariants>> bySet_;
};

} // namespace voxserver
