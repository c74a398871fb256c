// The bytes the server answers with: the feed body for each case, and the update body.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "campaign/campaign.h"

namespace voxserver {

// The program reads a feed or vote reply into 5,000 bytes with its HTTP header: the body stays
// below this, leaving room for the header.
inline constexpr size_t FeedBodyBudget = 4600;
// Room allowed for the HTTP header of the update response.
inline constexpr size_t UpdateHeaderAllowance = 1024;
inline constexpr size_t UpdateLineLength = 76;

// Where a published item stands in a feed: carried in a slot, or waiting and why.
enum class FeedWait { Carried, SlotsFull, BudgetSpent };
struct FeedPlacement {
    std::string name; // the item's name; "upgrade" for the release's directive
    FeedWait wait = FeedWait::Carried;
    size_t bytesOver = 0; // BudgetSpent: how far the item would take the feed past the budget
};

struct BuiltFeed {
    std::string bytes;
    size_t slots = 0;         // slot records sent
    size_t itemsLeftOut = 0;  // published items that did not fit (six slots, or the budget)
    int64_t newestAction = 0; // the highest action id sent, 0 when none
    std::vector<FeedPlacement> placements; // every candidate, in the feed's order
};
// Why an item waits, in words: "the six slots are taken", ...
std::string FeedWaitReason(const FeedPlacement& placement);

// The feed for a campaign: its published items in order (after an "upgrade" directive when
// offerUpgrade and a release exists), as many as fit six slots and the budget.
BuiltFeed BuildFeed(const Campaign& campaign, bool offerUpgrade, uint32_t alertFlag);
// UpdateSize: the whole update response, header, encoded body and the zero byte after it.
uint32_t UpdateResponseSize(size_t programSize);
// The update body: a 4-byte little-endian length, then the program, in base64 lines of 76.
std::string EncodeUpdateBody(const std::string& program);
// The directive that offers a release.
CampaignItem UpgradeDirective(const ProgramRelease& release);

} // namespace voxserver
