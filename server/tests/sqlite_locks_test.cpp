// A server opens connections to its SQLite file as it goes (the read pool, the administration's
// own). Opening one must leave the locks of the others alone: closing any descriptor of the file
// drops every POSIX lock the process holds on it, and another process (a command) would then take
// the server's write-ahead log for abandoned, fold it in and delete it while the server still
// writes to it, so that what the server writes next is seen by no other process.
#include <gtest/gtest.h>

#include "campaign/campaign_store.h"
#include "server_process.h"
#include "test_server.h"

namespace voxserver {
namespace {

TEST(SqliteOnlyLocks, AConnectionOpenedLaterLeavesTheOthersLocksAlone) {
    TempFolder folder;
    std::string location = folder.Db("v");
    auto first = OpenOrDie(location);
    ASSERT_TRUE(PublishDemoCampaign(*first));
    auto later = OpenOrDie(location);
    int status = 0;
    std::string listed = RunVoxserver({"list", "--db", location}, status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(listed.find("water26"), std::string::npos) << listed;

    CampaignFile file;
    std::string error;
    ASSERT_TRUE(ParseCampaignFile("[message later27]\ntitle = After the command\n", file, error));
    ASSERT_TRUE(PublishCampaign(*first, file, error)) << error;
    listed = RunVoxserver({"list", "--db", location}, status);
    EXPECT_NE(listed.find("later27"), std::string::npos)
        << "another process no longer sees what the server writes:\n"
        << listed;
}

} // namespace
} // namespace voxserver
