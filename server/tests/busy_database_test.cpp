// A database another process holds locked: a vote waits a bounded time and is answered 503 with
// the cause in the log, never OK for a vote not stored; opening it says why it cannot be opened.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "campaign/campaign_store.h"
#include "storage/sqlite_db.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "vote_load.h"

namespace voxserver {
namespace {

using Clock = std::chrono::steady_clock;

class BusyDatabase : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(PublishDemoCampaign(DbPath()));
        log = std::fopen(folder.File("voxserver.log").c_str(), "w");
        ASSERT_TRUE(log);
        server = std::make_unique<RunningServer>(DbPath(), log);
    }
    void TearDown() override {
        server.reset();
        std::fclose(log);
    }
    std::string DbPath() const { return folder.File("voxserver.db"); }
    std::string VoteBody(const char* email) {
        bool checked[5] = {true, false, false, false, false};
        return ProgramVoteBody(DemoCampaign().items[0], SampleActivist(email), 1, checked);
    }

    TempFolder folder;
    FILE* log = nullptr;
    std::unique_ptr<RunningServer> server;
};

TEST_F(BusyDatabase, AVoteWaitsABoundedTimeAndIsAnswered503WhileAnotherProcessHoldsTheLock) {
    auto other = OpenOrDie(DbPath());
    ASSERT_TRUE(other->Exec("BEGIN IMMEDIATE"));
    // As many votes at once as the server has workers: none waits behind another's full wait.
    constexpr int Votes = 4;
    std::vector<std::string> replies(Votes);
    auto start = Clock::now();
    std::vector<std::thread> voters;
    for (int i = 0; i < Votes; ++i) {
        voters.emplace_back([&, i] {
            std::string email = "busy" + std::to_string(i) + "@example.org";
            replies[static_cast<size_t>(i)] =
                PostProgramVote(server->Port(), VoteBody(email.c_str()));
        });
    }
    for (std::thread& voter : voters) {
        voter.join();
    }
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    for (const std::string& reply : replies) {
        EXPECT_EQ(reply.rfind("HTTP/1.1 503 ", 0), 0u) << reply;
        EXPECT_NE(reply.find("\r\n\r\nREFUSED\r\n"), std::string::npos) << reply;
    }
    // Each waits its 2 s once, side by side; one after another they would take 8 s or more.
    EXPECT_LT(waited.count(), 5000);
    // The log is written in batches: the server writes what it holds when it stops.
    server.reset();
    std::fflush(log);
    std::string logged = ReadText(folder.File("voxserver.log"));
    EXPECT_NE(logged.find("vote not stored: " + DbPath() + ": "), std::string::npos) << logged;
    EXPECT_NE(logged.find("database is locked (another process holds its write lock)"),
              std::string::npos)
        << logged;
    ASSERT_TRUE(other->Exec("ROLLBACK"));
    EXPECT_EQ(CountRows(*other, "votes"), 0);

    // Once the lock is gone, the same vote goes in.
    server = std::make_unique<RunningServer>(DbPath(), log);
    EXPECT_EQ(ReplyWord(PostProgramVote(server->Port(), VoteBody("busy0@example.org"))), "OK");
    EXPECT_EQ(CountRows(*other, "votes"), 1);
}

TEST(OpeningADatabase, ThatIsLockedSaysAnotherProcessHoldsIt) {
    TempFolder folder;
    std::string path = folder.File("voxserver.db");
    auto holder = OpenOrDie(path);
    ASSERT_TRUE(holder->Exec("BEGIN EXCLUSIVE"));
    std::string error;
    auto db = OpenSqlite(path, error, std::chrono::milliseconds(200));
    EXPECT_FALSE(db);
    EXPECT_NE(error.find("another process holds its write lock"), std::string::npos) << error;
}

TEST(OpeningADatabase, InAMissingFolderSaysSo) {
    TempFolder folder;
    std::string path = folder.File("no-such-folder/voxserver.db");
    std::string error;
    EXPECT_FALSE(Database::Open(path, error));
    EXPECT_NE(error.find("missing or not accessible"), std::string::npos) << error;
}

} // namespace
} // namespace voxserver
