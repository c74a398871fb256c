#include "campaign/feed_builder.h"

#include <array>
#include <vector>

#include "wire/base64.h"
#include "wire/base64_encoder.h"
#include "wire/feed_encoder.h"
#include "wire/feed_format.h"

namespace voxserver {
namespace {

// Keeps the texts of one slot alive while EncodeFeed reads them.
struct SlotTexts {
    std::string code;
    std::array<std::string, RecipientTotal> entries;
};

// An unused recipient position: a caption beginning with '0' gets no check box.
constexpr char UnusedEntry[] = "0";

FeedSlotText MakeSlot(uint32_t reserved, const CampaignItem& item, SlotTexts& texts) {
    texts.code = item.Code();
    FeedSlotText slot;
    slot.Reserved = reserved;
    slot.QuestionCode = texts.code;
    slot.Title = item.title;
    slot.Text = item.text;
    for (size_t k = 0; k < RecipientTotal; ++k) {
        if (k < item.recipients.size()) {
            texts.entries[k] = FeedEntry(item.recipients[k]);
        } else {
            texts.entries[k] = item.kind == ItemKind::Action ? UnusedEntry : "";
        }
        slot.Recipients[k] = texts.entries[k];
    }
    slot.Link = item.link;
    return slot;
}

} // namespace

CampaignItem UpgradeDirective(const ProgramRelease& release) {
    CampaignItem item;
    item.kind = ItemKind::Message; // replaced by the directive word below
    item.name = "upgrade";
    item.title = "Voxtally " + release.version + " is ready for you";
    item.text = release.note.empty()
                    ? "A new version of Voxtally is available.  Press OK to download it; the "
                      "program checks its signature and then offers to install it."
                    : release.note;
    return item;
}

BuiltFeed BuildFeed(const Campaign& campaign, bool offerUpgrade, uint32_t alertFlag) {
    struct Candidate {
        uint32_t reserved;
        CampaignItem item;
        bool isUpgrade;
        int64_t actionId;
    };
    std::vector<Candidate> candidates;
    if (offerUpgrade && campaign.release) {
        candidates.push_back({0, UpgradeDirective(*campaign.release), true, 0});
    }
    for (const PublishedItem& published : campaign.items) {
        candidates.push_back({static_cast<uint32_t>(published.id), published.item, false,
                              published.item.kind == ItemKind::Action ? published.id : 0});
    }

    uint32_t updateSize =
        campaign.release ? UpdateResponseSize(campaign.release->program.size()) : 0;
    BuiltFeed built;
    std::vector<SlotTexts> texts(candidates.size());
    std::vector<FeedSlotText> slots;
    std::string bytes;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::string& name = candidates[i].isUpgrade ? "upgrade" : candidates[i].item.name;
        if (slots.size() == SlotTotal) {
            built.itemsLeftOut += candidates[i].isUpgrade ? 0 : 1;
            built.placements.push_back({name, FeedWait::SlotsFull, 0});
            continue;
        }
        FeedSlotText slot = MakeSlot(candidates[i].reserved, candidates[i].item, texts[i]);
        if (candidates[i].isUpgrade) {
            texts[i].code = "upgrade";
            slot.QuestionCode = texts[i].code;
        }
        slots.push_back(slot);
        FeedHeader header{alertFlag, updateSize, static_cast<uint32_t>(slots.size())};
        std::string attempt = EncodeFeed(header, slots.data(), slots.size());
        if (attempt.size() > FeedBodyBudget) {
            slots.pop_back();
            built.itemsLeftOut += candidates[i].isUpgrade ? 0 : 1;
            built.placements.push_back(
                {name, FeedWait::BudgetSpent, attempt.size() - FeedBodyBudget});
            continue;
        }
        built.placements.push_back({name, FeedWait::Carried, 0});
        bytes = std::move(attempt);
        if (candidates[i].actionId > built.newestAction) {
            built.newestAction = candidates[i].actionId;
        }
    }
    if (slots.empty()) {
        // The program reads one slot whatever the count says: send a count of 0 and no record,
        // which reads as an empty slot.
        FeedHeader header{alertFlag, updateSize, 0};
        bytes = EncodeFeed(header, nullptr, 0);
    }
    built.bytes = std::move(bytes);
    built.slots = slots.size();
    return built;
}

std::string FeedWaitReason(const FeedPlacement& placement) {
    switch (placement.wait) {
    case FeedWait::Carried:
        return "carried";
    case FeedWait::SlotsFull:
        return "waits: the feed's six slots are taken by the items before it";
    case FeedWait::BudgetSpent:
        return "waits: with it the feed would be " + std::to_string(placement.bytesOver) +
               " bytes over its " + std::to_string(FeedBodyBudget) +
               "-byte budget (the program reads at most 5,000 bytes with the header)";
    }
    return "";
}

uint32_t UpdateResponseSize(size_t programSize) {
    size_t decoded = programSize + 4;
    size_t encoded = (decoded + 2) / 3 * 4;
    size_t lines = (encoded + UpdateLineLength - 1) / UpdateLineLength;
    return static_cast<uint32_t>(UpdateHeaderAllowance + encoded + 2 * lines + 1);
}

std::string EncodeUpdateBody(const std::string& program) {
    std::string decoded;
    decoded.reserve(program.size() + 4);
    uint32_t length = static_cast<uint32_t>(program.size());
    for (int shift = 0; shift < 32; shift += 8) {
        decoded += static_cast<char>((length >> shift) & 0xFF);
    }
    decoded += program;
    return EncodeBase64(reinterpret_cast<const unsigned char*>(decoded.data()), decoded.size(),
                        UpdateLineLength);
}

} // namespace voxserver
