// A database file removed or replaced under the running server: the votes committed to the file
// it still holds open would be lost with it, so none of them is acknowledged. The server says so
// once in its log and refuses votes until it is restarted.
#include <gtest/gtest.h>

#include <cstdio>

#include "campaign/campaign_store.h"
#include "test_server.h"
#include "vote_fixture.h"

namespace voxserver {
namespace {

struct LostCase {
    const char* name;
    // What is done to the database's files in folder, whose database is db.
    void (*act)(const TempFolder& folder, const std::string& db);
    const char* logged; // what the log says, once
};

void RemoveAll(const TempFolder&, const std::string& db) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::remove((db + suffix).c_str());
    }
}

void MoveAnotherOver(const TempFolder& folder, const std::string& db) {
    std::string other = folder.File("other.db");
    ASSERT_TRUE(PublishDemoCampaign(other));
    ASSERT_EQ(std::rename(other.c_str(), db.c_str()), 0);
}

const LostCase LostCases[] = {
    {"rm", RemoveAll,
     " was removed while the server had it open; votes are refused until "
     "voxserver is restarted"},
    {"mv", MoveAnotherOver,
     " was replaced by another file while the server had it open; votes "
     "are refused until voxserver is restarted"},
};

class LostDatabaseTest : public ::testing::TestWithParam<LostCase> {};

TEST_P(LostDatabaseTest, NoVoteIsAcknowledgedOnceTheFileIsGone) {
    TempFolder folder;
    std::string db = folder.File("voxserver.db");
    ASSERT_TRUE(PublishDemoCampaign(db));
    std::string logPath = folder.File("server.log");
    FILE* log = std::fopen(logPath.c_str(), "w");
    ASSERT_TRUE(log);
    ServerOptions options = TestServerOptions(db);
    options.log = log;
    auto server = std::make_unique<RunningServer>(options);
    const CampaignItem water = DemoCampaign().items[0];
    bool none[5] = {};
    auto vote = [&](const char* email) {
        auto reply = server->Client().Post("/cgi-bin/action3.cgi",
                                           ProgramVoteBody(water, SampleActivist(email), 1, none),
                                           "application/x-www-form-urlencoded");
        return reply ? reply->status : 0;
    };
    ASSERT_EQ(vote("before@example.org"), 200);
    GetParam().act(folder, db);
    for (const char* email : {"a@example.org", "b@example.org", "c@example.org"}) {
        EXPECT_EQ(vote(email), 503) << email;
    }
    // Reading goes on: the feed and the pages are served from memory.
    auto page = server->Client().Get("/main_index.php");
    EXPECT_TRUE(page && page->status == 200);
    server.reset();
    std::fclose(log);
    std::string logged = ReadText(logPath);
    std::string line = "votes refused: " + db + GetParam().logged;
    size_t first = logged.find(line);
    EXPECT_NE(first, std::string::npos) << logged;
    EXPECT_EQ(logged.find(line, first + 1), std::string::npos) << "told once: " << logged;
    EXPECT_EQ(logged.find("vote not stored"), std::string::npos) << logged;
}

// A PostgreSQL database is no file of the server's: on SQLite alone.
INSTANTIATE_TEST_SUITE_P(SqliteOnly, LostDatabaseTest, ::testing::ValuesIn(LostCases),
                         [](const ::testing::TestParamInfo<LostCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace voxserver
