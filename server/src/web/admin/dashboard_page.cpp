/*
 * Collects the figures of the administration's start page in one database call and renders them
 * with the "dashboard" template. The page function fills a single PageData inside the WithDatabase
 * callback; the helpers above it turn the campaign's feed and the published tallies into lists of
 * rows, and an optional count into text. A campaign that fails to load costs only the feed rows,
 * since the tallies and counts are read either way. Rendering waits until the callback is over and
 * happens only if WithDatabase returned true.
 */
#include "web/admin/dashboard_page.h"

#include "campaign/campaign_store.h"
#include "campaign/feed_builder.h"
#include "votes/published_tallies.h"
#include "votes/recent_votes.h"
#include "web/admin/admin_call.h"
#include "web/server_metrics.h"

namespace voxserver {
namespace {

// The result points into campaign.items, so it holds only while that campaign lives unchanged.
// nullptr is an ordinary answer here, not an error.
const PublishedItem* FindItem(const Campaign& campaign, const std::string& name) {
    for (const PublishedItem& item : campaign.items) {
        if (item.item.name == name) {
            return &item;
        }
    }
    return nullptr;
}

// What the feed of a program of the current release carries, in its order, and what waits.
PageData FeedRows(const Campaign& campaign) {
    PageData rows = PageListOf();
    BuiltFeed feed = BuildFeed(campaign, false, 0);
    for (const FeedPlacement& placement : feed.placements) {
        const PublishedItem* item = FindItem(campaign, placement.name);
        PageData row;
        row.set("name", placement.name);
        // A placement that matches no campaign item is taken to be the release offer and gets an
        // empty title.
        row.set("kind", item ? KindName(item->item.kind) : "release offer");
        row.set("title", item ? item->item.title : "");
        row.set("carried", PageFlag(placement.wait == FeedWait::Carried));
        row.set("why", placement.wait == FeedWait::Carried ? "" : FeedWaitReason(placement));
        rows.push_back(row);
    }
    return rows;
}

PageData TallyRows(const PublishedTallies& tallies) {
    PageData rows = PageListOf();
    for (const QuestionTally& question : tallies.questions) {
        PageData row;
        row.set("code", question.code);
        row.set("title", question.title);
        row.set("withheld", PageFlag(question.withheld));
        row.set("yes", std::to_string(question.yes));
        row.set("no", std::to_string(question.no));
        rows.push_back(row);
    }
    return rows;
}

// A missing count is shown as "unknown", so it cannot be taken for a real zero: 0 gives "0",
// nullopt gives "unknown".
void AddCount(PageData& data, const char* name, std::optional<int64_t> count) {
    data.set(name, count ? std::to_string(*count) : std::string("unknown"));
}

} // namespace

void DashboardPage(AdminCall& call) {
    PageData data;
    bool read = call.WithDatabase([&](Database& db) {
        Campaign campaign;
        std::string error;
        if (LoadCampaign(db, campaign, error)) {
            data.set("feed", FeedRows(campaign));
        } else {
            data.set("problem", "The campaign cannot be read: " + error);
        }
        data.set("tallies", TallyRows(LoadPublishedTallies(db, call.admin.tallyThreshold)));
        data.set("threshold", std::to_string(call.admin.tallyThreshold));
        // The clock is read once for both windows, so the last hour lies wholly within the last
        // day.
        auto now = call.admin.clock();
        AddCount(data, "last_hour", VotesSince(db, now - std::chrono::hours(1)));
        AddCount(data, "last_day", VotesSince(db, now - std::chrono::hours(24)));
        std::optional<OutboxCounts> outbox = ReadOutboxCounts(db);
        // All three outbox figures come from the one read above, so they are known or unknown
        // together.
        AddCount(data, "waiting", outbox ? std::optional(outbox->waiting) : std::nullopt);
        AddCount(data, "sent", outbox ? std::optional(outbox->sent) : std::nullopt);
        AddCount(data, "failed", outbox ? std::optional(outbox->failed) : std::nullopt);
    });
    if (read) {
        call.Render("dashboard", "Dashboard", std::move(data));
    }
}

} // namespace voxserver
