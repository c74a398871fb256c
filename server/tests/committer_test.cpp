#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "campaign/campaign_store.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "votes/vote_committer.h"

namespace voxserver {
namespace {

class CommitterTest : public ::testing::Test {
  protected:
    // The campaign is loaded back after publishing because jobs need the item ids that the
    // database holds. The committer gets a path rather than this connection, which closes when
    // SetUp ends.
    void SetUp() override {
        auto db = OpenOrDie(DbPath());
        std::string error;
        ASSERT_TRUE(PublishCampaign(*db, DemoCampaign(), error)) << error;
        ASSERT_TRUE(LoadCampaign(*db, campaign, error)) << error;
        ASSERT_TRUE(committer.Start(DbPath(), error)) << error;
    }
    std::string DbPath() const { return folder.Db("v"); }

    // Holds the writer's thread in a chore until Release, so that votes queue up behind it.
    void Hold() {
        committer.Post([this](Database&) {
            std::unique_lock<std::mutex> lock(holdMutex);
            holding = true;
            holdSignal.notify_all();
            // Waiting gives up holdMutex, which lets Release take it and set the flag. The
            // predicate covers a spurious wake-up and a Release that came first.
            holdSignal.wait(lock, [this] { return released; });
            return false;
        });
        std::unique_lock<std::mutex> lock(holdMutex);
        // Returning only once the chore is running guarantees that later jobs find the writer
        // busy.
        holdSignal.wait(lock, [this] { return holding; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(holdMutex);
        released = true;
        holdSignal.notify_all();
    }

    struct Answer {
        StoreOutcome outcome;
        bool visible; // the vote could be read from another connection when it was answered
    };
    std::future<Answer> Submit(const char* email, const PublishedItem& action,
                               std::vector<size_t> chosen = {}) {
        auto promise = std::make_shared<std::promise<Answer>>();
        VoteJob job;
        job.campaign = &campaign;
        job.action = &action;
        job.vote = SampleSubmission(email);
        job.vote.offered = campaign.items[0].item.recipients;
        job.vote.recipients = std::move(chosen);
        std::string address = email;
        std::string path = DbPath();
        job.done = [promise, address, path](StoreOutcome outcome, const std::string&) {
            std::string error;
            auto reader = Database::OpenForReading(path, error);
            Statement find(*reader, "SELECT COUNT(*) FROM votes WHERE email = ?");
            find.Bind(1, address);
            promise->set_value({outcome, find.Step() && find.Int(0) == 1});
        };
        committer.Submit(std::move(job));
        return promise->get_future();
    }

    // Members are destroyed in reverse order, so the committer goes before the campaign its jobs
    // point to and the folder that holds its database.
    TempFolder folder;
    Campaign campaign;
    VoteCommitter committer;
    std::mutex holdMutex;
    std::condition_variable holdSignal;
    bool holding = false;
    bool released = false;
};

TEST_F(CommitterTest, VotesWaitingTogetherShareOneCommitAndAreAnsweredOnceCommitted) {
    Hold();
    std::vector<std::future<Answer>> answers;
    for (int i = 0; i < 40; ++i) {
        std::string email = "voter" + std::to_string(i) + "@example.org";
        answers.push_back(Submit(email.c_str(), campaign.items[0]));
    }
    // This 41st job, at index 40, repeats the address of voter7 within the same batch, so the
    // duplicate must be noticed before the first vote is committed.
    answers.push_back(Submit("voter7@example.org", campaign.items[0]));
    Release();
    for (size_t i = 0; i < answers.size(); ++i) {
        Answer answer = answers[i].get();
        if (i == 40) {
            EXPECT_EQ(answer.outcome, StoreOutcome::Duplicate) << "the same address again";
        } else {
            EXPECT_EQ(answer.outcome, StoreOutcome::Stored) << i;
            EXPECT_TRUE(answer.visible) << "answered before its commit: " << i;
        }
    }
    EXPECT_EQ(committer.Commits(), 1u);
}

TEST_F(CommitterTest, AVoteThatFailsLeavesTheOthersOfItsCommit) {
    // The id is changed on a copy, so the other two votes still use the valid item.
    PublishedItem unknown = campaign.items[0];
    unknown.id = 9999; // no such item: the vote breaks a foreign key
    Hold();
    auto first = Submit("one@example.org", campaign.items[0]);
    auto broken = Submit("two@example.org", unknown);
    auto last = Submit("three@example.org", campaign.items[0]);
    Release();
    EXPECT_EQ(first.get().outcome, StoreOutcome::Stored);
    Answer failed = broken.get();
    EXPECT_EQ(failed.outcome, StoreOutcome::Failed);
    EXPECT_FALSE(failed.visible);
    EXPECT_EQ(last.get().outcome, StoreOutcome::Stored);
    committer.Stop();
    auto db = OpenOrDie(DbPath());
    EXPECT_EQ(CountRows(*db, "votes"), 2);
    EXPECT_EQ(CountRows(*db, "outbox"), 0) << "no recipient was chosen";
}

// Votes with recipients, one of them broken first, in the middle or last of its batch: it alone
// is refused, and the others keep every row of theirs.
TEST_F(CommitterTest, AVoteThatFailsAnywhereInItsBatchSinksNoOther) {
    PublishedItem unknown = campaign.items[0];
    unknown.id = 9999; // no such item: the vote breaks a foreign key
    ASSERT_GE(campaign.items[0].item.recipients.size(), 2u);
    int round = 0;
    for (size_t brokenAt : {0u, 2u, 4u}) {
        SCOPED_TRACE("broken vote at " + std::to_string(brokenAt));
        released = holding = false;
        Hold();
        std::vector<std::future<Answer>> answers;
        for (size_t i = 0; i < 5; ++i) {
            std::string email = "r" + std::to_string(round) + "v" + std::to_string(i) + "@x.org";
            answers.push_back(
                Submit(email.c_str(), i == brokenAt ? unknown : campaign.items[0], {0, 1}));
        }
        Release();
        for (size_t i = 0; i < answers.size(); ++i) {
            Answer answer = answers[i].get();
            EXPECT_EQ(answer.outcome, i == brokenAt ? StoreOutcome::Failed : StoreOutcome::Stored)
                << i;
            EXPECT_EQ(answer.visible, i != brokenAt) << i;
        }
        ++round;
    }
    committer.Stop();
    auto db = OpenOrDie(DbPath());
    EXPECT_EQ(CountRows(*db, "votes"), 12);
    EXPECT_EQ(CountRows(*db, "vote_recipients"), 24);
    EXPECT_EQ(CountRows(*db, "outbox") + CountRows(*db, "web_form_messages"), 24);
    EXPECT_EQ(committer.Commits(), 3u) << "one commit per batch";
}

// A vote refused after its first rows are written (its messages, here) leaves none of them, and
// the votes around it in its batch keep all of theirs.
TEST_F(CommitterTest, AVoteRefusedAfterItsFirstRowsLeavesNoneOfThem) {
    {
        auto db = OpenOrDie(DbPath());
        bool postgres = db->Kind() == Engine::Postgres;
        if (postgres) {
            ASSERT_TRUE(db->Exec("CREATE FUNCTION refuse_broken() RETURNS trigger LANGUAGE plpgsql "
                                 "AS $$ BEGIN IF NEW.body LIKE '%broken@x.org%' THEN RAISE "
                                 "EXCEPTION 'refused by the test'; END IF; RETURN NEW; END $$"))
                << db->LastError();
        }
        for (std::string table : {"outbox", "web_form_messages"}) {
            std::string trigger = "CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table +
                                  (postgres ? " FOR EACH ROW EXECUTE FUNCTION refuse_broken()"
                                            : " WHEN NEW.body LIKE '%broken@x.org%' BEGIN "
                                              "SELECT RAISE(ABORT, 'refused by the test'); END");
            ASSERT_TRUE(db->Exec(trigger.c_str())) << db->LastError();
        }
    }
    Hold();
    auto first = Submit("first@x.org", campaign.items[0], {0, 1});
    auto broken = Submit("broken@x.org", campaign.items[0], {0, 1});
    auto last = Submit("last@x.org", campaign.items[0], {0, 1});
    Release();
    EXPECT_EQ(first.get().outcome, StoreOutcome::Stored);
    EXPECT_EQ(broken.get().outcome, StoreOutcome::Failed);
    EXPECT_EQ(last.get().outcome, StoreOutcome::Stored);
    committer.Stop();
    auto db = OpenOrDie(DbPath());
    EXPECT_EQ(CountRows(*db, "votes"), 2) << "the refused vote's own row is gone";
    EXPECT_EQ(CountRows(*db, "vote_recipients"), 4);
    EXPECT_EQ(CountRows(*db, "outbox") + CountRows(*db, "web_form_messages"), 4);
    EXPECT_EQ(committer.Commits(), 1u);
}

// On PostgreSQL a batch's votes go to the database together: its BEGIN, one exchange for all
// its votes, and its COMMIT, however many votes it holds.
class PostgresOnlyCommitter : public CommitterTest {};

TEST_F(PostgresOnlyCommitter, ABatchOfVotesIsThreeExchangesWithTheDatabase) {
    // A first vote has its statement prepared for the session.
    ASSERT_EQ(Submit("first@x.org", campaign.items[0], {0, 1}).get().outcome, StoreOutcome::Stored);
    uint64_t before = 0;
    committer.Post([&before](Database& db) {
        before = db.Exchanges();
        return false;
    });
    Hold();
    std::vector<std::future<Answer>> answers;
    for (int i = 0; i < 20; ++i) {
        std::string email = "piped" + std::to_string(i) + "@x.org";
        answers.push_back(Submit(email.c_str(), campaign.items[0], {0, 1}));
    }
    Release();
    for (size_t i = 0; i < answers.size(); ++i) {
        Answer answer = answers[i].get();
        EXPECT_EQ(answer.outcome, StoreOutcome::Stored) << i;
        EXPECT_TRUE(answer.visible) << "answered before its commit: " << i;
    }
    committer.Stop();
    EXPECT_EQ(committer.Commits(), 2u);
    EXPECT_EQ(committer.Writer().Exchanges() - before, 3u);
    auto db = OpenOrDie(DbPath());
    EXPECT_EQ(CountRows(*db, "votes"), 21);
    EXPECT_EQ(CountRows(*db, "vote_recipients"), 42);
}

TEST_F(CommitterTest, ChoresAreToldWhileVotesWaitForTheWriter) {
    EXPECT_FALSE(committer.VotesWaiting());
    Hold();
    auto vote = Submit("waiting@example.org", campaign.items[0]);
    EXPECT_TRUE(committer.VotesWaiting()) << "a vote queued behind the chore";
    Release();
    EXPECT_EQ(vote.get().outcome, StoreOutcome::Stored);
    EXPECT_FALSE(committer.VotesWaiting()) << "taken for its commit";
}

TEST_F(CommitterTest, AfterStopAVoteIsRefusedAtOnce) {
    committer.Stop();
    // get() returns only if done was called, so this also shows that a refused job is answered
    // rather than dropped.
    EXPECT_EQ(Submit("late@example.org", campaign.items[0]).get().outcome, StoreOutcome::Failed);
}

} // namespace
} // namespace voxserver
