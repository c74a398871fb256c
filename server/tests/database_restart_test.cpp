// The database restarted under load: while PostgreSQL is away the server refuses votes with
// 503, it comes back by itself once the database does, and every vote it acknowledged is kept.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "campaign/campaign_store.h"
#include "private_cluster.h"
#include "test_database.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "vote_load.h"
#include "wire/feed_format.h"

namespace voxserver {
namespace {

// Takes the three characters after the first blank: "HTTP/1.1 503 ..." gives "503". A reply
// without a blank, such as an empty one from a broken connection, gives "".
std::string StatusOf(const std::string& raw) {
    size_t space = raw.find(' ');
    return space == std::string::npos ? "" : raw.substr(space + 1, 3);
}

// An SQLite database is a file of the server's own machine, never away: PostgreSQL alone.
TEST(PostgresOnlyDatabaseRestart, VotesAreRefusedWhileItIsAwayAndNoneAcknowledgedIsLost) {
    ASSERT_TRUE(TestingOnPostgres()) << "needs the tests' PostgreSQL cluster";
    // Declared before the server, the cluster is destroyed after it.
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
    // The mutex guards this set and the status counts; the flags and counters beside them are
    // atomic because they are also read without it.
    std::set<std::string> acknowledged;
    std::map<std::string, int> statuses;
    std::atomic<bool> posting{true};
    std::atomic<bool> away{false};
    std::atomic<int> okWhileAway{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            // Client and round number make a new address each time, such as c2v17, so a vote
            // cannot be answered as a duplicate.
            for (int v = 0; posting; ++v) {
                std::string voter =
                    "c" + std::to_string(c) + "v" + std::to_string(v) + "@restart.example";
                // The flag is read before sending and again after the answer. An OK counts against
                // the server only if both are true, which leaves out votes that were under way
                // when the database stopped or came back.
                bool sentWhileAway = away;
                Activist activist = SampleActivist(voter.c_str());
                bool checked[5] = {true, false, false, false, false};
                std::string raw =
                    PostProgramVote(server.Port(), ProgramVoteBody(water, activist, 1, checked));
                std::string status = StatusOf(raw);
                bool ok = status == "200" && ReplyWord(raw) == "OK";
                // The lock is taken after the reply has arrived, so the clients post in parallel.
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
    // Waits until the total of acknowledged votes reaches count. The 60-second limit turns a
    // server that does not recover into a failed check instead of a hang.
    auto waitForAnswers = [&](int count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (answered < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return answered >= count;
    };
    // Results are kept in variables and asserted after the join. A failing ASSERT returns from the
    // test, and destroying a thread that is still joinable would end the whole process.
    bool before = waitForAnswers(40);
    bool stopped = cluster.Stop();
    // Set after Stop has returned and cleared before Start is called, so the flag is true only
    // while the database is meant to be down.
    away = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int refusedWhileAway;
    {
        std::lock_guard<std::mutex> lock(mutex);
        refusedWhileAway = statuses["503"];
    }
    away = false;
    bool started = cluster.Start();
    // Counted from the present total, so the 40 votes awaited are new ones: with 55 acknowledged
    // so far, the wait is for 95.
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
    // A dropped connection is recorded under the empty status and fails here: an outage must be
    // answered with 503, not with silence.
    for (const auto& [status, count] : statuses) {
        EXPECT_TRUE(status == "200" || status == "503") << status << " x" << count;
    }
    auto db = OpenOrDie(location);
    ASSERT_TRUE(db);
    // Each vote ticked one recipient, so a vote stored whole yields exactly one joined row. A lost
    // vote or a lost message both give 0.
    Statement find(*db, "SELECT COUNT(*) FROM outbox o JOIN votes v ON v.id = o.vote_id "
                        "WHERE v.email = ?");
    int missing = 0;
    for (const std::string& voter : acknowledged) {
        find.Reset();
        find.Bind(1, voter);
        ASSERT_TRUE(find.Step());
        // The right side of && runs only for an incomplete vote. It counts each of them but
        // reports just the first five.
        if (find.Int(0) != 1 && ++missing <= 5) {
            ADD_FAILURE() << "the acknowledged vote of " << voter << " is not whole";
        }
    }
    EXPECT_EQ(missing, 0);
}

// A server on a private cluster with the demo campaign, whose votes wait at most lockWait.
struct ServerOnPrivateCluster {
    explicit ServerOnPrivateCluster(
        std::chrono::milliseconds lockWait,
        std::chrono::milliseconds feedReadWait = std::chrono::seconds(5)) {
        if (cluster.Url().empty()) {
            return;
        }
        auto db = OpenOrDie(cluster.Url());
        std::string error;
        if (!db || !PublishCampaign(*db, DemoCampaign(), error)) {
            ADD_FAILURE() << "cannot publish the campaign: " << error;
            return;
        }
        ServerOptions options = TestServerOptions(cluster.Url());
        options.campaignCheck = std::chrono::milliseconds(1000);
        options.voteLockWait = lockWait;
        options.feedReadWait = feedReadWait;
        server = std::make_unique<RunningServer>(options);
    }
    // The status of a vote of voter, and how long its answer took.
    std::string Vote(const std::string& voter, std::chrono::milliseconds* took = nullptr) {
        Activist activist = SampleActivist(voter.c_str());
        bool checked[5] = {true, false, false, false, false};
        auto start = std::chrono::steady_clock::now();
        std::string raw = PostProgramVote(
            server->Port(), ProgramVoteBody(DemoCampaign().items[0], activist, 1, checked));
        if (took) {
            *took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
        }
        std::string status = StatusOf(raw);
        return status == "200" ? status + " " + ReplyWord(raw) : status;
    }
    // The alert flag of a feed for serial (-1: no feed), and how long its answer took.
    int Feed(const std::string& serial, std::chrono::milliseconds& took) {
        auto start = std::chrono::steady_clock::now();
        std::string raw =
            RawExchange(server->Port(), "GET /cgi-bin/voxmain.cgi?ver=1.09&ser=" + serial +
                                            " HTTP/1.1\r\nHost: x\r\n\r\n");
        took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        auto answer = ParseResponse(raw);
        if (!answer || answer->status != 200) {
            return -1;
        }
        const std::string& body = answer->body;
        FeedReader reader(reinterpret_cast<const unsigned char*>(body.data()), body.size());
        return static_cast<int>(reader.ReadHeader().AlertFlag);
    }
    int64_t StoredVotesOf(const std::string& voter) {
        auto db = OpenOrDie(cluster.Url());
        Statement count(*db, "SELECT COUNT(*) FROM votes v JOIN outbox o ON o.vote_id = v.id "
                             "WHERE v.email = ?");
        count.Bind(1, voter);
        return db && count.Step() ? count.Int(0) : -1;
    }

    PrivateCluster cluster;
    std::unique_ptr<RunningServer> server;
};

TEST(PostgresOnlyDatabaseStall, AVoteIsRefusedWithinTheLockWaitWhileTheDatabaseStalls) {
    ASSERT_TRUE(TestingOnPostgres()) << "needs the tests' PostgreSQL cluster";
    ServerOnPrivateCluster setup(std::chrono::milliseconds(1000));
    ASSERT_TRUE(setup.server) << "the private cluster or its server did not start";
    ASSERT_EQ(setup.Vote("before@stall.example"), "200 OK");
    std::string during;
    std::chrono::milliseconds took{0};
    {
        StalledCluster stall(setup.cluster);
        ASSERT_GE(stall.Count(), 3u) << "the cluster's processes were not found";
        std::thread voter([&] { during = setup.Vote("during@stall.example", &took); });
        // The stall lasts well past the lock wait; the vote's answer must not wait for its end.
        std::this_thread::sleep_for(std::chrono::milliseconds(5000));
        voter.join();
    }
    EXPECT_EQ(during, "503");
    EXPECT_LT(took.count(), 1800) << "answered after " << took.count() << " ms";
    // Once the database answers again, so does the server, without a restart.
    EXPECT_EQ(setup.Vote("after@stall.example"), "200 OK");
    EXPECT_EQ(setup.StoredVotesOf("after@stall.example"), 1);
    EXPECT_EQ(setup.StoredVotesOf("before@stall.example"), 1);
}

// While the database stalls, feeds are answered from what the server knows, each at once: an
// installation it has met keeps its mark (no second alert), a new one is alerted; the campaign's
// revision, read every second, waits for no feed either. A feed waiting for the database would
// wait out the stall; the bound leaves room for a loaded machine (each answer is printed: about
// 20 ms, the longest a feed waits for a read).
TEST(PostgresOnlyDatabaseStall, FeedsAreAnsweredFromMemoryWhileTheDatabaseStalls) {
    ASSERT_TRUE(TestingOnPostgres()) << "needs the tests' PostgreSQL cluster";
    ServerOnPrivateCluster setup(std::chrono::milliseconds(1000), ServerOptions().feedReadWait);
    ASSERT_TRUE(setup.server) << "the private cluster or its server did not start";
    std::chrono::milliseconds took{0};
    ASSERT_EQ(setup.Feed("MET1", took), 1) << "alerted once to the actions";
    ASSERT_EQ(setup.Feed("MET1", took), 0);
    std::vector<std::string> problems;
    std::chrono::milliseconds longest{0};
    {
        StalledCluster stall(setup.cluster);
        ASSERT_GE(stall.Count(), 3u) << "the cluster's processes were not found";
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
        for (int probe = 0; std::chrono::steady_clock::now() < end; ++probe) {
            std::string serial = probe % 2 ? "NEW" + std::to_string(probe) : "MET1";
            int alert = setup.Feed(serial, took);
            longest = std::max(longest, took);
            if (alert != (probe % 2 ? 1 : 0) || took.count() >= 1000) {
                problems.push_back(serial + ": alert " + std::to_string(alert) + " after " +
                                   std::to_string(took.count()) + " ms");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    std::printf("feeds during the stall: the longest answered after %lld ms\n",
                static_cast<long long>(longest.count()));
    EXPECT_TRUE(problems.empty()) << problems.size() << " probes, the first " << problems[0];
    // The database back: what the server knew is still what it sends.
    EXPECT_EQ(setup.Feed("MET1", took), 0);
    EXPECT_EQ(setup.Feed("NEW1", took), 0) << "alerted during the stall, and remembered";
}

TEST(PostgresOnlyDatabaseRestart, TheFirstVoteAfterARestartOnAnIdleServerIsStored) {
    ASSERT_TRUE(TestingOnPostgres()) << "needs the tests' PostgreSQL cluster";
    ServerOnPrivateCluster setup(std::chrono::milliseconds(2000));
    ASSERT_TRUE(setup.server) << "the private cluster or its server did not start";
    ASSERT_EQ(setup.Vote("before@idle.example"), "200 OK");
    ASSERT_TRUE(setup.cluster.Restart());
    // The writer's connection was ended by the restart while the server had nothing to do.
    EXPECT_EQ(setup.Vote("first@idle.example"), "200 OK");
    EXPECT_EQ(setup.StoredVotesOf("first@idle.example"), 1);
    EXPECT_EQ(setup.Vote("second@idle.example"), "200 OK");
}

} // namespace
} // namespace voxserver
