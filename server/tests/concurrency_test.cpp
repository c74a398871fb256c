// Votes from many connections at once: each stored whole under its own voter, a repeated vote
// stored once, and votes that go on while the campaign is published, reordered and withdrawn.
// The host-tsan tree runs these under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "campaign/campaign_store.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "vote_load.h"

namespace voxserver {
namespace {

class ConcurrentVotes : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(PublishDemoCampaign(DbPath()));
        // A loaded machine can keep a vote from its commit for longer than the server's usual
        // wait; here every vote must be stored, so each waits within the client's patience of
        // 20 s. (The bounded wait and its 503 are the busy database's tests.)
        ServerOptions options = TestServerOptions(DbPath());
        options.voteLockWait = std::chrono::seconds(15);
        server = std::make_unique<RunningServer>(options);
    }
    std::string DbPath() const { return folder.Db("voxserver"); }
    CampaignItem Water() { return DemoCampaign().items[0]; }
    int64_t Count(const char* sql) {
        auto db = OpenOrDie(DbPath());
        Statement count(*db, sql);
        return count.Step() ? count.Int(0) : -1;
    }

    TempFolder folder;
    std::unique_ptr<RunningServer> server;
};

TEST_F(ConcurrentVotes, EveryInvitationIsFiledUnderItsOwnVoter) {
    VoteLoad load;
    load.clients = 8;
    load.votesPerClient = 12;
    load.friendsPerVote = 60;
    LoadReplies replies = PostVoteLoad(server->Port(), Water(), load);
    EXPECT_EQ(replies.stored, 96);
    EXPECT_EQ(replies.other, 0) << replies.firstOther;
    auto db = OpenOrDie(DbPath());
    InvitationAudit audit = AuditInvitations(*db, load);
    EXPECT_EQ(audit.invitations, 96 * 60);
    EXPECT_EQ(audit.misfiled, 0) << audit.firstMisfiled;
    // Four recipients of the action, one message each.
    EXPECT_EQ(CountRows(*db, "outbox"), 96 * 4);
}

// The load that once filed thousands of invitations under other voters: four clients, 150 votes
// each, 400 friends to every vote.
TEST_F(ConcurrentVotes, FourClientsOf150VotesWith400FriendsEachFileEveryInvitationRight) {
    VoteLoad load;
    LoadReplies replies = PostVoteLoad(server->Port(), Water(), load);
    EXPECT_EQ(replies.stored, 4 * 150);
    EXPECT_EQ(replies.other, 0) << replies.firstOther;
    auto db = OpenOrDie(DbPath());
    InvitationAudit audit = AuditInvitations(*db, load);
    EXPECT_EQ(audit.invitations, 4 * 150 * 400);
    EXPECT_EQ(audit.misfiled, 0) << audit.firstMisfiled;
}

TEST_F(ConcurrentVotes, TheSameVoteAtOnceIsStoredOnceAndTheRestAreDuplicates) {
    constexpr int Copies = 16;
    Activist activist = SampleActivist("same.voter@example.org");
    bool checked[5] = {true, true, false, false, false};
    std::string body = ProgramVoteBody(Water(), activist, 1, checked, "Once only.",
                                       "one.friend@example.org\r\ntwo.friend@example.org\r\n");
    std::latch start(Copies);
    std::vector<std::string> words(Copies);
    std::vector<std::thread> senders;
    for (int i = 0; i < Copies; ++i) {
        senders.emplace_back([&, i] {
            start.arrive_and_wait();
            words[static_cast<size_t>(i)] = ReplyWord(PostProgramVote(server->Port(), body));
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    int ok = 0, voted = 0;
    for (const std::string& word : words) {
        ok += word == "OK";
        voted += word == "VOTED";
    }
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(voted, Copies - 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM votes"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM outbox"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM invitations"), 2);
}

// The organisation changes the campaign (from its own connection, as the commands do) while
// votes come in: every vote answered OK is stored, a vote on an item withdrawn at that moment
// is answered CLOSED and not stored, and nothing else is answered.
TEST_F(ConcurrentVotes, VotesGoOnWhileTheCampaignIsPublishedReorderedAndWithdrawn) {
    CampaignFile extra;
    std::string error;
    ASSERT_TRUE(ParseCampaignFile("[action extra26]\ntitle = An extra question\n"
                                  "recipient = Senator Jane Roe~sen1~1\n",
                                  extra, error))
        << error;
    {
        auto db = OpenOrDie(DbPath());
        ASSERT_TRUE(PublishCampaign(*db, extra, error)) << error;
    }
    CampaignItem extraItem = extra.items[0];
    std::atomic<bool> voting{true};
    std::atomic<int> changes{0};
    std::thread admin([&] {
        auto db = OpenOrDie(DbPath());
        std::string problem;
        while (voting) {
            bool ok = WithdrawItems(*db, {"extra26"}, problem) &&
                      PublishCampaign(*db, extra, problem) &&
                      ReorderItems(*db, {"rail26", "water26"}, problem) &&
                      ReorderItems(*db, {"extra26"}, problem);
            EXPECT_TRUE(ok) << problem;
            if (!ok) {
                break;
            }
            ++changes;
            // An operator's pace, quick as it is: each change leaves the votes a moment.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    constexpr int Voters = 6, VotesEach = 25;
    std::atomic<int> waterOk{0}, extraOk{0}, extraClosed{0}, unexpected{0};
    std::vector<std::thread> voters;
    for (int c = 0; c < Voters; ++c) {
        voters.emplace_back([&, c] {
            for (int v = 0; v < VotesEach; ++v) {
                if (v == VotesEach / 2) {
                    // Half the votes wait for a whole round of changes: the votes are fast
                    // enough to end before the first round otherwise.
                    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    while (changes == 0 && std::chrono::steady_clock::now() < giveUp) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                }
                std::string email = "c" + std::to_string(c) + "v" + std::to_string(v) + "@ex.org";
                Activist activist = SampleActivist(email.c_str());
                bool checked[5] = {true, false, false, false, false};
                std::string waterRaw =
                    PostProgramVote(server->Port(), ProgramVoteBody(Water(), activist, 1, checked));
                std::string otherRaw = PostProgramVote(
                    server->Port(), ProgramVoteBody(extraItem, activist, 0, checked));
                std::string water = ReplyWord(waterRaw), other = ReplyWord(otherRaw);
                EXPECT_EQ(water, "OK") << waterRaw;
                EXPECT_TRUE(other == "OK" || other == "CLOSED") << otherRaw;
                waterOk += water == "OK";
                extraOk += other == "OK";
                extraClosed += other == "CLOSED";
                unexpected += (water != "OK") + (other != "OK" && other != "CLOSED");
            }
        });
    }
    for (std::thread& voter : voters) {
        voter.join();
    }
    voting = false;
    admin.join();
    EXPECT_GT(changes, 0);
    EXPECT_EQ(unexpected, 0);
    EXPECT_EQ(waterOk, Voters * VotesEach);
    EXPECT_EQ(extraOk + extraClosed, Voters * VotesEach);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM votes WHERE question_code = 'water26'"), waterOk);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM votes WHERE question_code = 'extra26'"), extraOk);
}

} // namespace
} // namespace voxserver
