#include <gtest/gtest.h>

#include <cstdio>

#include "storage/read_pool.h"
#include "test_server.h"
#include "votes/installations.h"

namespace voxserver {
namespace {

class InstallationFlushTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = OpenOrDie(folder.Db("i"));
        readers = std::make_unique<ReadPool>(folder.Db("i"));
        tracker = std::make_unique<InstallationTracker>(*readers);
        ASSERT_TRUE(tracker->Preload(*db));
    }
    void Request(int count) {
        for (int i = 0; i < count; ++i) {
            char serial[17];
            std::snprintf(serial, sizeof serial, "S%07d", i);
            tracker->Sent({serial, "01DA2B3C4D5E6F70", "1.09", "OH", "45402", 0}, 3);
        }
    }

    TempFolder folder;
    std::unique_ptr<Database> db;
    std::unique_ptr<ReadPool> readers;
    std::unique_ptr<InstallationTracker> tracker;
};

TEST_F(InstallationFlushTest, AWaitingVoteEndsTheTransactionAfterFiveHundredRows) {
    Request(30000);
    bool votesWait = true;
    auto chore = tracker->FlushChore([&votesWait] { return votesWait; });
    EXPECT_TRUE(chore(*db));
    EXPECT_EQ(CountRows(*db, "installations"), 500) << "committed, and no more";
    votesWait = false;
    EXPECT_TRUE(chore(*db));
    EXPECT_EQ(CountRows(*db, "installations"), 20500);
    EXPECT_FALSE(chore(*db)) << "the last of the batch";
    EXPECT_EQ(CountRows(*db, "installations"), 30000);
    Statement sent(*db, "SELECT COUNT(*) FROM installations WHERE newest_item_sent = 3 AND "
                        "requests = 1 AND state = 'OH' AND zip5 = '45402'");
    ASSERT_TRUE(sent.Step());
    EXPECT_EQ(sent.Int(0), 30000);
}

} // namespace
} // namespace voxserver
