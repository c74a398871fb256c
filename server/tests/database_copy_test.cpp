// Moving a campaign from an SQLite file to the engine under test keeps every vote, message,
// invitation, installation and release, and the copy goes on taking votes.
#include <gtest/gtest.h>

#include <sstream>

#include "campaign/campaign_store.h"
#include "storage/database_copy.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "votes/exports.h"
#include "votes/vote_store.h"

namespace voxserver {
namespace {

using Export = bool (*)(Database&, std::ostream&);

// Runs one export into memory, so that two databases can be compared as plain strings. The check
// is EXPECT, not ASSERT, because ASSERT needs a function returning void: a failed export is
// recorded and whatever was written is still returned.
std::string Exported(Database& db, Export write) {
    std::ostringstream out;
    EXPECT_TRUE(write(db, out));
    return out.str();
}

// Renders the tallies as text, so that one string comparison covers them all and a failure prints
// both sides.
std::string TallyText(Database& db) {
    std::ostringstream out;
    PrintTallies(LoadTallies(db), out);
    return out.str();
}

// gtest makes a new fixture object for each test, so both tests start from their own freshly
// filled source and neither sees the other's changes.
class DatabaseCopyTest : public ::testing::Test {
  protected:
    // A failed ASSERT here only leaves SetUp, but gtest then skips the test body, so the tests may
    // rely on source being filled.
    void SetUp() override {
        source = OpenOrDie(folder.File("source.db"));
        ASSERT_TRUE(source);
        std::string error;
        ASSERT_TRUE(PublishCampaign(*source, DemoCampaign(), error)) << error;
        // The explicit length keeps the bytes from the zero byte on; built from the bare literal,
        // the string would end after three bytes.
        ASSERT_TRUE(
            PublishVersion(*source, "1.10", std::string("MZ\x90\x00\xff rest", 9), "n", error))
            << error;
        Campaign campaign;
        ASSERT_TRUE(LoadCampaign(*source, campaign, error)) << error;
        const char* voters[] = {"ann@example.org", "bo@example.org", "cy@example.org"};
        for (size_t v = 0; v < 3; ++v) {
            // Votes 0 and 2 go to item 0 as Yes, vote 1 to item 1 as No. Each picks two
            // recipients, so the three votes leave six outbox messages, ids 1 to 6.
            VoteSubmission vote = SampleSubmission(voters[v]);
            vote.vote = v == 1 ? "No" : "Yes";
            vote.offered = campaign.items[v % 2].item.recipients;
            vote.recipients = {0, 1};
            // A non-ASCII byte, a comma, quotes and a line break: text that a careless copy or
            // export would alter.
            vote.comments = "Caf\xe9, \"quoted\"\r\nsecond line";
            vote.friends = {"friend" + std::to_string(v) + "@example.org"};
            ASSERT_EQ(StoreVote(*source, campaign, campaign.items[v % 2], vote, error),
                      StoreOutcome::Stored)
                << error;
        }
        // The inserts name no columns, so their values must follow the tables' column order.
        ASSERT_TRUE(source->Exec(
            "UPDATE outbox SET sent_at = '2026-01-02T03:04:05Z', attempts = 1 WHERE id = 2;"
            "INSERT INTO installations VALUES ('0000ABCD', '2026-01-01T00:00:00Z', "
            "'2026-01-02T00:00:00Z', '01DA2B3C4D5E6F70', '1.09', 'IL', '62701', 1, 7, 3, "
            "'2026-01-01T23:00:00Z');"
            "INSERT INTO offices VALUES ('il-h13', 'Rep. Ann Oak', 'house', 'IL', '13', "
            "'ann.oak@house.example', '');"
            "INSERT INTO zip_districts VALUES ('IL', '62701', '13', 1000000);"));
    }

    // Declared before source and so destroyed after it: the database object is gone before its
    // folder.
    TempFolder folder;
    std::unique_ptr<Database> source;
};

TEST_F(DatabaseCopyTest, KeepsEveryRowAndGoesOnTakingVotes) {
    auto copy = OpenOrDie(folder.Db("copy"));
    ASSERT_TRUE(copy);
    CopyReport report;
    std::string error;
    ASSERT_TRUE(CopyDatabase(*source, *copy, report, error)) << error;
    for (Export write : {Export{ExportVotes}, Export{ExportOutbox}, Export{ExportInvitations},
                         Export{ExportInstallations}}) {
        EXPECT_EQ(Exported(*copy, write), Exported(*source, write));
    }
    // Equal exports could both be empty; this shows that the votes are really there.
    EXPECT_NE(Exported(*copy, ExportVotes).find("bo@example.org"), std::string::npos);
    EXPECT_EQ(TallyText(*copy), TallyText(*source));
    for (const char* table : {"offices", "zip_districts", "recipients", "item_recipients"}) {
        EXPECT_EQ(CountRows(*copy, table), CountRows(*source, table)) << table;
        EXPECT_GT(CountRows(*copy, table), 0) << table;
    }
    EXPECT_EQ(CampaignRevision(*copy), CampaignRevision(*source));
    Campaign copied;
    ASSERT_TRUE(LoadCampaign(*copy, copied, error)) << error;
    ASSERT_TRUE(copied.release);
    EXPECT_EQ(copied.release->program, std::string("MZ\x90\x00\xff rest", 9));
    EXPECT_EQ(copied.items.size(), 7u);
    Statement alert(*copy, "SELECT newest_item_sent, requests, day_first_seen FROM installations");
    ASSERT_TRUE(alert.Step());
    EXPECT_EQ(alert.Int(0), 3);
    EXPECT_EQ(alert.Int(1), 7);
    EXPECT_EQ(alert.Text(2), "2026-01-01T23:00:00Z");
    // SetUp marked message 2 of the six as sent. The other five must keep their ids and stay
    // unsent, and 2 must not become due again.
    Statement unsent(*copy, "SELECT id FROM outbox WHERE sent_at IS NULL ORDER BY id");
    std::vector<int64_t> ids;
    while (unsent.Step()) {
        ids.push_back(unsent.Int(0));
    }
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 3, 4, 5, 6}));

    // New rows take ids after the copied ones.
    VoteSubmission late = SampleSubmission("dee@example.org");
    late.offered = copied.items[0].item.recipients;
    late.recipients = {0};
    late.friends = {"late@example.org"};
    EXPECT_EQ(StoreVote(*copy, copied, copied.items[0], late, error), StoreOutcome::Stored)
        << error;
    // Ann voted on item 0 in the source, so only her copied vote can make this one a duplicate.
    EXPECT_EQ(StoreVote(*copy, copied, copied.items[0], SampleSubmission("ann@example.org"), error),
              StoreOutcome::Duplicate);
    // Three copied votes and the late one make 4; the refused duplicate adds no row.
    Statement newest(*copy, "SELECT MAX(id) FROM votes");
    ASSERT_TRUE(newest.Step());
    EXPECT_EQ(newest.Int(0), 4);
    EXPECT_TRUE(PublishVersion(*copy, "1.11", "MZ new", "", error)) << error;
}

TEST_F(DatabaseCopyTest, RefusesADestinationThatHoldsACampaign) {
    auto copy = OpenOrDie(folder.Db("copy"));
    ASSERT_TRUE(copy);
    std::string error;
    // A published campaign without a single vote is enough for the copy to be refused.
    ASSERT_TRUE(PublishCampaign(*copy, DemoCampaign(), error)) << error;
    CopyReport report;
    EXPECT_FALSE(CopyDatabase(*source, *copy, report, error));
    EXPECT_NE(error.find("already holds a campaign"), std::string::npos) << error;
    // The source holds three votes, so zero here shows that the refused copy left none behind.
    EXPECT_EQ(CountRows(*copy, "votes"), 0);
}

} // namespace
} // namespace voxserver
