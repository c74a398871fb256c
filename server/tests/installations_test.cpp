#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "storage/database.h"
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

namespace voxserver {
namespace {

// A client inventing a serial for each feed request: served every time, but only its first
// twenty new serials (and ten a minute after) become installations; another address brings its
// own, and a serial recorded before is still followed.
TEST(NewSerialFlood, OneAddressAddsOnlyItsShareOfInstallations) {
    TempFolder folder;
    ASSERT_TRUE(PublishDemoCampaign(folder.Db("v")));
    auto server = std::make_unique<RunningServer>(folder.Db("v"));
    auto feed = [&](const std::string& serial, const char* from) {
        std::string raw = RawExchange(server->Port(),
                                      "GET /cgi-bin/voxmain.cgi?ver=1.09&ser=" + serial +
                                          " HTTP/1.1\r\nHost: x\r\n\r\n",
                                      from);
        auto answer = ParseResponse(raw);
        return answer ? answer->status : 0;
    };
    int served = 0;
    for (int i = 0; i < 300; ++i) {
        served += feed("F" + std::to_string(100000 + i), "127.0.0.8") == 200 ? 1 : 0;
    }
    EXPECT_EQ(served, 300) << "every feed request is answered";
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(feed("G" + std::to_string(i), "127.0.0.9"), 200);
    }
    EXPECT_EQ(feed("F100000", "127.0.0.8"), 200) << "the first serial, asking again";
    server.reset(); // writes what is pending
    auto db = OpenOrDie(folder.Db("v"));
    EXPECT_EQ(CountRows(*db, "installations"), 25);
    Statement again(*db, "SELECT requests FROM installations WHERE serial = 'F100000'");
    ASSERT_TRUE(again.Step());
    EXPECT_EQ(again.Int(0), 2);
}

} // namespace
} // namespace voxserver

namespace voxserver {
namespace {

// Waits for the next second of the clock: last_seen is kept to the second.
void NextSecond() {
    std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<std::string> StoredSerials(Database& db) {
    std::vector<std::string> serials;
    Statement all(db, "SELECT serial FROM installations ORDER BY serial");
    while (all.Step()) {
        serials.push_back(all.Text(0));
    }
    return serials;
}

// Many addresses inventing serials: the table keeps its cap of rows, those seen most recently,
// and one deleted comes back as a new installation (sent the alert again).
TEST(InstallationsCap, TheRowsBeyondTheCapSeenLongestAgoAreDeleted) {
    TempFolder folder;
    std::string location = folder.Db("cap");
    auto db = OpenOrDie(location);
    ReadPool readers(location);
    InstallationTracker tracker(readers, IsPostgresLocation(location), 3);
    ASSERT_TRUE(tracker.Preload(*db) || IsPostgresLocation(location));
    auto sent = [&tracker](const char* serial) {
        return tracker.Sent({serial, "01DA2B3C4D5E6F70", "1.09", "OH", "45402", 0}, 4);
    };
    for (const char* serial : {"K1", "K2", "K3"}) {
        EXPECT_TRUE(sent(serial)) << serial;
    }
    ASSERT_TRUE(tracker.Flush(*db));
    EXPECT_EQ(StoredSerials(*db), (std::vector<std::string>{"K1", "K2", "K3"}));
    NextSecond();
    EXPECT_FALSE(sent("K1")) << "seen again, sent the alert before";
    for (const char* serial : {"K4", "K5"}) {
        EXPECT_TRUE(sent(serial)) << serial;
    }
    ASSERT_TRUE(tracker.Flush(*db));
    EXPECT_EQ(StoredSerials(*db), (std::vector<std::string>{"K1", "K4", "K5"}));
    NextSecond();
    EXPECT_TRUE(sent("K2")) << "deleted, so a new installation";
    EXPECT_FALSE(sent("K4"));
    EXPECT_FALSE(sent("K5"));
    ASSERT_TRUE(tracker.Flush(*db));
    EXPECT_EQ(StoredSerials(*db), (std::vector<std::string>{"K2", "K4", "K5"}));
    Statement k2(*db, "SELECT requests, newest_item_sent FROM installations WHERE serial = 'K2'");
    ASSERT_TRUE(k2.Step());
    EXPECT_EQ(k2.Int(0), 1) << "its requests counted from its return";
    EXPECT_EQ(k2.Int(1), 4);
}

// The cap through serve's option: a thousand serials from fifty addresses leave the cap's number.
TEST(InstallationsCap, ServeKeepsTheCapGivenUnderAFloodFromManyAddresses) {
    TempFolder folder;
    ASSERT_TRUE(PublishDemoCampaign(folder.Db("v")));
    ServerOptions options = TestServerOptions(folder.Db("v"));
    options.log = nullptr;
    options.installationsMax = 40;
    auto server = std::make_unique<RunningServer>(options);
    int served = 0;
    for (int i = 0; i < 1000; ++i) {
        std::string from = "127.0.1." + std::to_string(1 + i % 50);
        std::string raw = RawExchange(server->Port(),
                                      "GET /cgi-bin/voxmain.cgi?ver=1.09&ser=M" +
                                          std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n",
                                      from.c_str());
        auto answer = ParseResponse(raw);
        served += answer && answer->status == 200 ? 1 : 0;
    }
    EXPECT_EQ(served, 1000);
    server.reset(); // writes what is pending
    auto db = OpenOrDie(folder.Db("v"));
    EXPECT_EQ(CountRows(*db, "installations"), 40);
}

} // namespace
} // namespace voxserver
