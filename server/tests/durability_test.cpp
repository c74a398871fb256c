// A vote acknowledged is a vote kept: the real voxserver process is killed (SIGKILL) while
// clients post votes, restarted on the same database, and every vote it had answered OK is
// there, whole, in a database that passes its integrity check. Several rounds in one run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "campaign/campaign_store.h"
#include "server_process.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "vote_load.h"

namespace voxserver {
namespace {

constexpr int Rounds = 3;
constexpr int Clients = 6;
constexpr int FriendsPerVote = 3;

// The acknowledged set outlives the rounds, so after the third kill the votes of rounds 0 and 1
// are looked up again along with those of round 2.
TEST(Durability, EveryAcknowledgedVoteSurvivesTheServerBeingKilled) {
    TempFolder folder;
    std::string db = folder.Db("voxserver");
    {
        auto store = OpenOrDie(db);
        std::string error;
        ASSERT_TRUE(PublishCampaign(*store, DemoCampaign(), error)) << error;
    }
    CampaignItem water = DemoCampaign().items[0];
    std::set<std::string> acknowledged;
    for (int round = 0; round < Rounds; ++round) {
        ServerProcess server(db, folder.File("voxserver.log"));
        ASSERT_GT(server.Port(), 0) << ReadText(folder.File("voxserver.log"));
        std::mutex mutex;
        std::atomic<bool> posting{true};
        std::atomic<int> answered{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < Clients; ++c) {
            clients.emplace_back([&, c] {
                for (int v = 0; posting; ++v) {
                    std::string voter = "r" + std::to_string(round) + "c" + std::to_string(c) +
                                        "v" + std::to_string(v) + "@durable.example";
                    std::string friends;
                    for (int k = 0; k < FriendsPerVote; ++k) {
                        friends += "f" + std::to_string(k) + "." + voter + "\r\n";
                    }
                    Activist activist = SampleActivist(voter.c_str());
                    // Two boxes are ticked, which is where the two recipient rows and two outbox
                    // rows expected below come from.
                    bool checked[5] = {true, true, false, false, false};
                    std::string body =
                        ProgramVoteBody(water, activist, 1, checked, "Kept.", friends.c_str());
                    // A vote whose reply was cut off by the kill stays out of the set: it may or
                    // may not be stored, and the test asserts nothing about it.
                    if (ReplyWord(PostProgramVote(server.Port(), body)) == "OK") {
                        std::lock_guard<std::mutex> lock(mutex);
                        acknowledged.insert(voter);
                        ++answered;
                    }
                }
            });
        }
        // Killed at a different point of the load in every round.
        int killAt = 30 + 25 * round;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (answered < killAt && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The kill comes before posting is cleared, so clients are still sending when the process
        // dies. Stopping them first would let their requests finish and leave an idle server to
        // kill.
        server.Kill();
        posting = false;
        // The threads hold references to this round's locals, so they must end before those do.
        // Joining also lets the set be read below without the lock.
        for (std::thread& client : clients) {
            client.join();
        }
        // This check waits for the joins because a fatal failure returns at once, and destroying a
        // joinable std::thread ends the process.
        ASSERT_GE(answered, killAt) << "the server acknowledged too few votes";

        auto store = OpenOrDie(db);
        EXPECT_EQ(IntegrityOf(*store), "ok");
        Statement find(*store, "SELECT v.id, (SELECT COUNT(*) FROM vote_recipients r "
                               "WHERE r.vote_id = v.id), (SELECT COUNT(*) FROM outbox o "
                               "WHERE o.vote_id = v.id), (SELECT COUNT(*) FROM invitations i "
                               "WHERE i.vote_id = v.id) FROM votes v WHERE v.email = ?");
        int missing = 0;
        for (const std::string& voter : acknowledged) {
            find.Reset();
            find.Bind(1, voter);
            if (!find.Step()) {
                ADD_FAILURE() << "round " << round << ": acknowledged vote of " << voter
                              << " is missing";
                // The sixth missing vote ends the lookup, which keeps a total loss from flooding
                // the log.
                if (++missing > 5) {
                    break;
                }
                continue;
            }
            EXPECT_EQ(find.Int(1), 2) << voter;
            EXPECT_EQ(find.Int(2), 2) << voter;
            EXPECT_EQ(find.Int(3), FriendsPerVote) << voter;
        }
    }
    // The kill thresholds are 30, 55 and 80, so at least 165 votes must have gathered over the
    // three rounds.
    EXPECT_GE(acknowledged.size(), 30u + 55u + 80u);
}

} // namespace
} // namespace voxserver
