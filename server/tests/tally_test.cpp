/*
 * Checks that the yes and no counts per question and state agree with the stored votes, however
 * those votes came or changed. The fixture opens a new database, publishes and loads the demo
 * campaign, and each test first casts the same eight votes through StoreVote. Rows turns what
 * LoadTallies returns into strings, so a whole result compares with one list. The tests then
 * differ in what follows: nothing, edits by plain SQL, an upgrade from an old schema, or folding
 * of waiting changes in steps.
 */
#include <gtest/gtest.h>

#include "campaign/campaign_store.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "votes/exports.h"
#include "votes/published_tallies.h"
#include "votes/tally_deltas.h"
#include "votes/vote_store.h"

namespace voxserver {
namespace {

// One row of the table below; CastAll lays these fields over a sample submission, so whatever is
// not listed here is the same for every vote but for what the address decides.
struct CastVote {
    const char* email;
    size_t action; // index into the demo campaign's published items
    const char* state;
    const char* vote;
};

// Votes on two questions from three states; the repeated address on water26 is a duplicate.
constexpr CastVote Votes[] = {
    {"a@example.org", 0, "OH", "Yes"}, {"b@example.org", 0, "OH", "No"},
    {"c@example.org", 0, "IL", "Yes"}, {"d@example.org", 0, "OH", "Yes"},
    {"a@example.org", 0, "IL", "No"},  {"a@example.org", 1, "NV", "No"},
    {"e@example.org", 1, "NV", "No"},  {"f@example.org", 1, "OH", "Yes"},
};

class RunningTallyTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so the tests may use db and campaign
    // unchecked. The null test comes first because OpenOrDie returns null when the database does
    // not open.
    void SetUp() override {
        db = OpenOrDie(folder.Db("v"));
        ASSERT_TRUE(db && PublishAndLoadDemoCampaign(*db, campaign));
    }
    // The assertion ends only this helper, not the test that called it; the row comparison
    // afterwards then fails as well.
    void CastAll() {
        for (const CastVote& cast : Votes) {
            const PublishedItem& action = campaign.items[cast.action];
            VoteSubmission vote = SampleSubmission(cast.email);
            vote.questionCode = action.item.Code();
            vote.state = cast.state;
            vote.vote = cast.vote;
            std::string error;
            ASSERT_NE(StoreVote(*db, campaign, action, vote, error), StoreOutcome::Failed) << error;
        }
    }
    // "code state yes no" for every state row of the tallies, in their order.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (const QuestionTally& tally : LoadTallies(*db)) {
            for (const StateTally& state : tally.states) {
                rows.push_back(tally.code + " " + state.state + " " + std::to_string(state.yes) +
                               " " + std::to_string(state.no));
            }
        }
        return rows;
    }
    // Worked out from Votes: water26 in OH has Yes from a and d and No from b, so 2 1; the
    // duplicate No from a in IL is not counted, which leaves IL at 1 0. Questions stand in the
    // campaign's order, states by their letters.
    const std::vector<std::string> Expected = {"water26 IL 1 0", "water26 OH 2 1", "rail26 NV 0 2",
                                               "rail26 OH 1 0"};
    // Declared before db, so it is destroyed after it: the connection is closed before the
    // folder's destructor removes the database.
    TempFolder folder;
    std::unique_ptr<Database> db;
    Campaign campaign;
};

TEST_F(RunningTallyTest, CountEachStoredVoteOnceByQuestionAndState) {
    CastAll();
    EXPECT_EQ(Rows(), Expected);
    std::vector<QuestionTally> tallies = LoadTallies(*db);
    // Guards the indexing below, which would read past the end if a question had no tally.
    ASSERT_GE(tallies.size(), 2u);
    EXPECT_EQ(tallies[0].code, "water26");
    // The totals of a question are the sums of its states: 2 Yes in OH and 1 in IL make 3.
    EXPECT_EQ(tallies[0].yes, 3);
    EXPECT_EQ(tallies[0].no, 1);
    EXPECT_EQ(tallies[1].yes, 1);
    EXPECT_EQ(tallies[1].no, 2);
}

// Plain SQL goes past VoteWriter, so the counts can be right only if the database itself follows
// the change. The Yes from c turns IL from 1 0 into 0 1, and deleting the only rail26 vote in OH
// makes that row disappear instead of staying as 0 0.
TEST_F(RunningTallyTest, FollowVotesChangedOrRemovedByHand) {
    CastAll();
    ASSERT_TRUE(db->Exec("UPDATE votes SET vote = 'No' WHERE email = 'c@example.org'"));
    ASSERT_TRUE(db->Exec("DELETE FROM votes WHERE email = 'f@example.org'"));
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"water26 IL 0 1", "water26 OH 2 1", "rail26 NV 0 2"}));
}

TEST_F(RunningTallyTest, AreBuiltFromTheVotesOfAnOlderDatabase) {
    CastAll();
    // The database as the first schema left it: votes, no running tallies, no directory.
    ASSERT_TRUE(
        db->Exec(db->Kind() == Engine::Sqlite
                     ? "DROP TRIGGER tallies_vote_added; DROP TRIGGER tallies_vote_removed; "
                       "DROP TRIGGER tallies_vote_changed; DROP TABLE tallies; "
                       "DROP TABLE offices; DROP TABLE zip_districts; "
                       "DROP TABLE web_form_messages; DROP TRIGGER zip_tallies_vote_added; "
                       "DROP TRIGGER zip_tallies_vote_removed; "
                       "DROP TRIGGER zip_tallies_vote_changed; DROP TABLE zip_tallies; "
                       "ALTER TABLE program_versions DROP COLUMN withdrawn_at; "
                       "DROP INDEX votes_personal; ALTER TABLE votes DROP COLUMN erased_at; "
                       "DROP TABLE friend_hashes; DROP TABLE server_keys; DROP TABLE audit; "
                       "DROP INDEX outbox_vote; DROP INDEX invitations_vote; "
                       "ALTER TABLE outbox DROP COLUMN sending_at; "
                       "DROP TABLE outbox_attempts; DROP INDEX outbox_message_id; "
                       "ALTER TABLE outbox DROP COLUMN failed_at; "
                       "ALTER TABLE outbox DROP COLUMN next_attempt_at; "
                       "ALTER TABLE outbox DROP COLUMN temporary_failures; "
                       "ALTER TABLE outbox DROP COLUMN last_attempt_at; "
                       "ALTER TABLE outbox DROP COLUMN message_id; DROP TABLE tally_deltas; "
                       "ALTER TABLE outbox DROP COLUMN sending_by; DROP TABLE staff_sessions; "
                       "DROP TABLE login_failures; DROP TABLE staff_users; "
                     : "DROP TABLE tallies; DROP TABLE tally_deltas; "
                       "DROP FUNCTION tally_deltas_add() CASCADE; "
                       "DROP TABLE offices; DROP TABLE zip_districts; "
                       "DROP TABLE web_form_messages; DROP TABLE zip_tallies; "
                       "ALTER TABLE program_versions DROP COLUMN withdrawn_at; "
                       "ALTER TABLE votes DROP COLUMN erased_at; DROP TABLE friend_hashes; "
                       "DROP TABLE server_keys; DROP TABLE audit; "
                       "DROP INDEX outbox_vote; DROP INDEX invitations_vote; "
                       "ALTER TABLE installations DROP COLUMN day_first_seen; "
                       "ALTER TABLE outbox DROP COLUMN sending_at; "
                       "DROP TABLE outbox_attempts; DROP INDEX outbox_message_id; "
                       "ALTER TABLE outbox DROP COLUMN failed_at; "
                       "ALTER TABLE outbox DROP COLUMN next_attempt_at; "
                       "ALTER TABLE outbox DROP COLUMN temporary_failures; "
                       "ALTER TABLE outbox DROP COLUMN last_attempt_at; "
                       "ALTER TABLE outbox DROP COLUMN message_id; "
                       "ALTER TABLE outbox DROP COLUMN sending_by; DROP TABLE staff_sessions; "
                       "DROP TABLE login_failures; DROP TABLE staff_users; "));
    // Has to come after the statements above, because it expects the triggers on votes to be gone
    // already.
    ASSERT_TRUE(db->Exec(WithoutConfirmations(db->Kind())));
    // Marks the schema as version 1, so that the next opening sees an old database and upgrades
    // it.
    ASSERT_TRUE(db->Exec(db->Kind() == Engine::Sqlite ? "PRAGMA user_version = 1;"
                                                      : "UPDATE schema_version SET version = 1;"));
    // Closes the old connection before the same location is opened again; the upgrade happens on
    // opening, and folder.Db gives the same database for the same name.
    db.reset();
    db = OpenOrDie(folder.Db("v"));
    EXPECT_EQ(Rows(), Expected);
    // A vote after the upgrade shows that counting goes on from the rebuilt numbers: the sample's
    // own question and answer add one Yes to water26 in IL, 1 0 to 2 0.
    VoteSubmission late = SampleSubmission("g@example.org");
    late.state = "IL";
    std::string error;
    ASSERT_EQ(StoreVote(*db, campaign, campaign.items[0], late, error), StoreOutcome::Stored);
    EXPECT_EQ(Rows()[0], "water26 IL 2 0");
}

// Votes changed and removed after they were counted, and the tallies read before their changes
// are folded into the running tallies, while part of them are, and after (on PostgreSQL the
// changes wait in tally_deltas; on SQLite the tallies are kept up to date at once).
TEST_F(RunningTallyTest, AreTheSameBeforeWhileAndAfterTheirChangesAreFolded) {
    CastAll();
    ASSERT_TRUE(db->Exec("UPDATE votes SET state = 'IL' WHERE email = 'd@example.org'; "
                         "DELETE FROM votes WHERE email = 'f@example.org';"));
    // Moving d from OH to IL takes a Yes from one row and adds it to the other, so the water26
    // total stays 3 to 1; rail26 loses its OH row with f.
    const std::vector<std::string> expected = {"water26 IL 2 0", "water26 OH 1 1", "rail26 NV 0 2"};
    EXPECT_EQ(CountRows(*db, "tally_deltas") > 0, db->Kind() == Engine::Postgres);
    // Zero reads the tallies with nothing folded yet, 3 folds a part, and 1000 is far more than
    // these few votes can leave waiting.
    for (int64_t step : {0, 3, 1000}) {
        std::string error;
        ASSERT_GE(FoldTallyDeltas(*db, step, error), 0) << error;
        EXPECT_EQ(Rows(), expected) << "after a fold of " << step;
        // The published tallies are a second way to read the same counts and must agree at every
        // step too.
        PublishedTallies published = LoadPublishedTallies(*db, 1);
        ASSERT_GE(published.questions.size(), 2u);
        EXPECT_EQ(published.questions[0].yes, 3) << "after a fold of " << step;
        EXPECT_EQ(published.questions[0].no, 1) << "after a fold of " << step;
        EXPECT_EQ(published.questions[1].no, 2) << "after a fold of " << step;
    }
    // Holds on both engines, and also shows that the table can be read, since CountRows gives -1
    // when the query fails.
    EXPECT_EQ(CountRows(*db, "tally_deltas"), 0);
}

} // namespace
} // namespace voxserver
