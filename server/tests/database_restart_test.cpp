// The database restarted under load: while PostgreSQL is away the server refuses votes with
// 503, it comes back by itself once the database does, and every vote it acknowledged is kept.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "campaign/campaign_store.h"
#include "test_database.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "vote_load.h"

namespace voxserver {
namespace {

// A PostgreSQL cluster of this test alone, which it may stop and start.
class PrivateCluster {
  public:
    PrivateCluster() {
        std::string output = Run("start");
        size_t newline = output.find('\n');
        if (newline != std::string::npos) {
            folder_ = output.substr(0, newline);
            url_ = output.substr(newline + 1);
            while (!url_.empty() && url_.back() == '\n') {
                url_.pop_back();
            }
        }
    }
    ~PrivateCluster() {
        if (!folder_.empty()) {
            Run("destroy " + folder_);
        }
    }
    const std::string& Url() const { return url_; }
    bool Stop() { return Run("stop " + folder_, true) == "ok"; }
    bool Start() { return Run("start " + folder_).rfind(folder_, 0) == 0; }

  private:
    static std::string Run(const std::string& arguments, bool quiet = false) {
        std::string command = std::string(VOX_PG_CLUSTER_SCRIPT) + " " + arguments;
        if (quiet) {
            command += " && echo -n ok";
        }
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            return "";
        }
        std::string output;
        char chunk[256];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            output.append(chunk, n);
        }
        pclose(pipe);
        return output;
    }
    std::string folder_;
    std::string url_;
};

std::string StatusOf(const std::string& raw) {
    size_t space = raw.find(' ');
    return space == std::string::npos ? "" : raw.substr(space + 1, 3);
}

// An SQLite database is a file of the server's own machine, never away: PostgreSQL alone.
TEST(PostgresOnlyDatabaseRestart, VotesAreRefusedWhileItIsAwayAndNoneAcknowledgedIsLost) {
    ASSERT_TRUE(TestingOnPostgres()) << "needs the tests' PostgreSQL cluster";
    PrivateCluster cluster;
    ASSERT_FALSE(cluster.Url().empty()) << "the private cluster did not start";
    std::string location = cluster.Url();
    {
        auto db = OpenOrDie(location);
        ASSERT_TRUE(db);
        std::string error;
        ASSERT_TRUE(PublishCampaign(*db, DemoCampaign(), error)) << error;
    }
    RunningServer server(location);
    CampaignItem water = DemoCampaign().items[0];
    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::map<std::string, int> statuses;
    std::atomic<bool> posting{true};
    std::atomic<bool> away{false};
    std::atomic<int> okWhileAway{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            for (int v = 0; posting; ++v) {
                std::string voter =
                    "c" + std::to_string(c) + "v" + std::to_string(v) + "@restart.example";
                bool sentWhileAway = away;
                Activist activist = SampleActivist(voter.c_str());
                bool checked[5] = {true, false, false, false, false};
                std::string raw =
                    PostProgramVote(server.Port(), ProgramVoteBody(water, activist, 1, checked));
                std::string status = StatusOf(raw);
                bool ok = status == "200" && ReplyWord(raw) == "OK";
                std::lock_guard<std::mutex> lock(mutex);
                ++statuses[status];
                if (ok) {
                    acknowledged.insert(voter);
                    ++answered;
                    if (sentWhileAway && away) {
                        ++okWhileAway;
                    }
                }
            }
        });
    }
    auto waitForAnswers = [&](int count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (answered < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return answered >= count;
    };
    bool before = waitForAnswers(40);
    bool stopped = cluster.Stop();
    away = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int refusedWhileAway;
    {
        std::lock_guard<std::mutex> lock(mutex);
        refusedWhileAway = statuses["503"];
    }
    away = false;
    bool started = cluster.Start();
    int afterRestart = answered + 40;
    bool recovered = waitForAnswers(afterRestart);
    posting = false;
    for (std::thread& client : clients) {
        client.join();
    }
    ASSERT_TRUE(before) << "too few votes before the restart";
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(started);
    EXPECT_GT(refusedWhileAway, 0) << "votes were refused with 503 while the database was away";
    EXPECT_EQ(okWhileAway, 0);
    EXPECT_TRUE(recovered) << "the server took votes again by itself";
    for (const auto& [status, count] : statuses) {
        EXPECT_TRUE(status == "200" || status == "503") << status << " x" << count;
    }
    auto db = OpenOrDie(location);
    ASSERT_TRUE(db);
    Statement find(*db, "SELECT COUNT(*) FROM outbox o JOIN votes v ON v.id = o.vote_id "
                        "WHERE v.email = ?");
    int missing = 0;
    for (const std::string& voter : acknowledged) {
        find.Reset();
        find.Bind(1, voter);
        ASSERT_TRUE(find.Step());
        if (find.Int(0) != 1 && ++missing <= 5) {
            ADD_FAILURE() << "the acknowledged vote of " << voter << " is not whole";
        }
    }
    EXPECT_EQ(missing, 0);
}

} // namespace
} // namespace voxserver
