/*
 * Checks how the database is opened and migrated, how a campaign and program releases are
 * published, how votes are stored and exported, and how the feed is cut to size. Tests that need a
 * database open their own in a temporary folder, so no rows pass from one test to another. They
 * act through the store functions, then look at the result either through a loader such as
 * LoadCampaign or with plain SQL on the tables. The database must be opened, and for votes a
 * campaign published and loaded, before anything is stored. Most tests run on SQLite or PostgreSQL
 * alike; the one that rebuilds an old schema is tied to SQLite.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sstream>

#include "campaign/campaign_store.h"
#include "campaign/feed_builder.h"
#include "storage/schema.h"
#include "test_database.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "votes/exports.h"
#include "votes/vote_store.h"

namespace voxserver {
namespace {

// Goes through LoadCampaign, so the names come in the order the campaign is loaded and without
// withdrawn items. A failed load is reported but does not stop the caller, which then compares
// whatever was loaded.
std::vector<std::string> PublishedNames(Database& db) {
    Campaign campaign;
    std::string error;
    EXPECT_TRUE(LoadCampaign(db, campaign, error)) << error;
    std::vector<std::string> names;
    for (const PublishedItem& item : campaign.items) {
        names.push_back(item.item.name);
    }
    return names;
}

// The version the schema reached, where each engine keeps it.
int64_t StoredVersion(Database& db) {
    // Gives -1 when the query yields no row, which cannot pass for a real schema version.
    Statement version(db, db.Kind() == Engine::Sqlite ? "PRAGMA user_version"
                                                      : "SELECT MAX(version) FROM schema_version");
    return version.Step() ? version.Int(0) : -1;
}

TEST(Schema, NewDatabaseIsAtTheCurrentVersionWithDurableCommits) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("v"));
    EXPECT_EQ(StoredVersion(*db), SchemaVersion());
    {
        // SQLite in WAL mode; PostgreSQL acknowledges a commit once it is on disk.
        Statement mode(*db, db->Kind() == Engine::Sqlite ? "PRAGMA journal_mode"
                                                         : "SHOW synchronous_commit");
        ASSERT_TRUE(mode.Step());
        EXPECT_EQ(mode.Text(0), db->Kind() == Engine::Sqlite ? "wal" : "on");
    }
    // Opening again migrates nothing and keeps the data.
    ASSERT_TRUE(db->Exec("INSERT INTO recipients VALUES ('s1', 'Sen', 's@x.org')"));
    // Closes the first connection before opening again, so the row must come from what was stored
    // and not from an open handle.
    db.reset();
    db = OpenOrDie(folder.Db("v"));
    EXPECT_EQ(CountRows(*db, "recipients"), 1);
    EXPECT_EQ(StoredVersion(*db), SchemaVersion());
}

TEST(Schema, RefusesADatabaseFromANewerServer) {
    TempFolder folder;
    std::string location = folder.Db("newer");
    // The database is made without Database::Open, which would bring it to the current schema.
    // Version 99 stands for any version above this server's, and the table keep shows later
    // whether the contents survived.
    if (TestingOnPostgres()) {
        ASSERT_TRUE(
            ClusterExec("CREATE TABLE keep (x INTEGER); CREATE TABLE schema_version "
                        "(version INTEGER NOT NULL); INSERT INTO schema_version VALUES (99)",
                        location));
    } else {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(location.c_str(), &raw), SQLITE_OK);
        sqlite3_exec(raw, "CREATE TABLE keep (x); PRAGMA user_version = 99;", nullptr, nullptr,
                     nullptr);
        sqlite3_close(raw);
    }
    std::string error;
    // The refusal must also explain itself: the message has to contain "newer", not report some
    // general failure to open.
    EXPECT_FALSE(Database::Open(location, error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
    // Nothing was created in it.
    auto reader = Database::OpenForReading(location, error);
    // Opening for reading accepts the same version that Open refused, which is what lets the test
    // look inside.
    ASSERT_TRUE(reader) << error;
    Statement recipients(*reader, "SELECT * FROM recipients");
    // A missing table may show up when the statement is prepared or when it runs, so failure at
    // either point counts.
    EXPECT_FALSE(recipients.Ok() && recipients.Run());
    Statement kept(*reader, "SELECT COUNT(*) FROM keep");
    // COUNT yields a row even for an empty table, so this step proves that keep still exists, not
    // that it has rows.
    EXPECT_TRUE(kept.Step());
}

TEST(Schema, InstallationsOfAnOlderDatabaseMoveToTheirSerialsTree) {
    TempFolder folder;
    auto db = OpenOrDie(folder.File("v.db"));
    // The installations table as the earlier schema made it, with a row in it, and no
    // directory of offices yet.
    ASSERT_TRUE(db->Exec("DROP TABLE installations; CREATE TABLE installations (serial TEXT "
                         "PRIMARY KEY, first_seen TEXT NOT NULL, last_seen TEXT NOT NULL, "
                         "client_time TEXT NOT NULL, version TEXT NOT NULL, state TEXT NOT NULL, "
                         "zip5 TEXT NOT NULL, auto INTEGER NOT NULL, requests INTEGER NOT NULL, "
                         "newest_item_sent INTEGER NOT NULL DEFAULT 0); INSERT INTO installations "
                         "VALUES ('0000ABCD', 'a', 'b', 'c', '1.09', 'IL', '62701', 1, 7, 3); "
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
                         "ALTER TABLE outbox DROP COLUMN message_id; "
                         "DROP TRIGGER tallies_vote_added; DROP TRIGGER tallies_vote_removed; "
                         "DROP TRIGGER tallies_vote_changed; "
                         "ALTER TABLE tallies DROP COLUMN unconfirmed_yes; "
                         "ALTER TABLE tallies DROP COLUMN unconfirmed_no; "
                         "DROP TABLE tally_deltas; ALTER TABLE outbox DROP COLUMN sending_by; "
                         "DROP TABLE staff_sessions; DROP TABLE login_failures; "
                         "DROP TABLE staff_users;"));
    ASSERT_TRUE(db->Exec(WithoutConfirmations(Engine::Sqlite)));
    // Set last, once the tables have their old shape: the next open reads this number and runs the
    // migrations after version 2.
    ASSERT_TRUE(db->Exec("PRAGMA user_version = 2;"));
    db.reset();
    db = OpenOrDie(folder.File("v.db"));
    Statement row(*db, "SELECT serial, version, state, requests, newest_item_sent "
                       "FROM installations");
    ASSERT_TRUE(row.Step());
    EXPECT_EQ(row.Text(0), "0000ABCD");
    EXPECT_EQ(row.Text(1), "1.09");
    EXPECT_EQ(row.Text(2), "IL");
    EXPECT_EQ(row.Int(3), 7);
    EXPECT_EQ(row.Int(4), 3);
    EXPECT_FALSE(row.Step());
    Statement table(*db, "SELECT sql FROM sqlite_master WHERE name = 'installations'");
    ASSERT_TRUE(table.Step());
    // The table created above has no WITHOUT ROWID, and ALTER TABLE cannot add it. Finding it here
    // means the table was rebuilt and its row, checked above, was carried over.
    EXPECT_NE(table.Text(0).find("WITHOUT ROWID"), std::string::npos) << table.Text(0);
}

TEST(CampaignStore, PublishReorderWithdraw) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("c"));
    std::string error;
    ASSERT_TRUE(PublishCampaign(*db, DemoCampaign(), error)) << error;
    std::vector<std::string> demo = {"water26",    "rail26",  "library26", "broadband26",
                                     "wetlands26", "welcome", "vote26"};
    EXPECT_EQ(PublishedNames(*db), demo);
    int64_t revision = CampaignRevision(*db);

    // A partial list is enough: the named items move to the front in the order given, and the
    // other five keep their order behind them.
    ASSERT_TRUE(ReorderItems(*db, {"vote26", "rail26"}, error)) << error;
    EXPECT_EQ(PublishedNames(*db),
              (std::vector<std::string>{"vote26", "rail26", "water26", "library26", "broadband26",
                                        "wetlands26", "welcome"}));
    EXPECT_GT(CampaignRevision(*db), revision);

    // Two of the seven items go and the remaining five close up without changing order.
    ASSERT_TRUE(WithdrawItems(*db, {"rail26", "welcome"}, error)) << error;
    EXPECT_EQ(PublishedNames(*db), (std::vector<std::string>{"vote26", "water26", "library26",
                                                             "broadband26", "wetlands26"}));
    EXPECT_FALSE(ReorderItems(*db, {"rail26"}, error)) << "a withdrawn item has no place";
    EXPECT_FALSE(WithdrawItems(*db, {"nosuch"}, error));

    // Publishing again puts the file's items first and updates their texts in place.
    CampaignFile again;
    // rail26 was withdrawn above, so this also shows that publishing brings an item back. The file
    // gives no address for gov1 and relies on the one stored with the demo campaign.
    ASSERT_TRUE(ParseCampaignFile("[action rail26]\ntitle = Rail, again\n"
                                  "recipient = Gov~gov1~1\n",
                                  again, error))
        << error;
    ASSERT_TRUE(PublishCampaign(*db, again, error)) << error;
    Campaign campaign;
    ASSERT_TRUE(LoadCampaign(*db, campaign, error));
    EXPECT_EQ(campaign.items[0].item.name, "rail26");
    EXPECT_EQ(campaign.items[0].item.title, "Rail, again");
    EXPECT_EQ(campaign.items[0].item.recipients.size(), 1u);
    // Five items were left after the withdrawal, and rail26 returns as the sixth. Items the new
    // file does not mention stay published.
    EXPECT_EQ(campaign.items.size(), 6u);
}

TEST(CampaignStore, RefusesRecipientsWithoutAnAddress) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("c"));
    CampaignFile file;
    std::string error;
    // The parser accepts a recipient code that has no address; it is PublishCampaign that refuses
    // it, and its message names the code.
    ASSERT_TRUE(
        ParseCampaignFile("[action a]\ntitle = T\nrecipient = Sen~nobody~1\n", file, error));
    EXPECT_FALSE(PublishCampaign(*db, file, error));
    EXPECT_NE(error.find("nobody"), std::string::npos) << error;
    EXPECT_EQ(CountRows(*db, "items"), 0) << "nothing of a refused file is kept";
}

TEST(CampaignStore, ProgramReleaseMustBeAnExecutable) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("c"));
    std::string error;
    // The first call fails for its contents, which lack the leading MZ of a Windows executable.
    // The second has that mark and fails for the space in its version.
    EXPECT_FALSE(PublishVersion(*db, "1.10", "not a program", "", error));
    EXPECT_FALSE(PublishVersion(*db, "1 10", "MZ..", "", error));
    EXPECT_TRUE(PublishVersion(*db, "1.10", "MZ\x90\x00rest", "", error)) << error;
    EXPECT_FALSE(PublishVersion(*db, "1.10", "MZ again", "", error)) << "versions are unique";
}

// Each release must be newer than the current one by the numbers of its version.
TEST(CampaignStore, AReleaseIsNewerByTheNumbersOfItsVersion) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("c"));
    // The rows share one database, so each is judged against the last accepted release and their
    // order matters. After 1.10, 1.9.5 is refused because 9 is below 10, and 1.010 because it
    // equals 1.10. A longer version is newer even when the added part is zero: 10.0.0 follows
    // 10.0.
    const struct {
        const char* version;
        bool published;
    } releases[] = {
        {"1.9", true}, {"1.10", true}, {"1.9.5", false}, {"1.010", false}, {"1.10.1", true},
        {"9.9", true}, {"10.0", true}, {"9.10", false},  {"10.0.0", true}, {"10.00.1", true},
    };
    for (const auto& release : releases) {
        std::string error;
        EXPECT_EQ(PublishVersion(*db, release.version, "MZ program", "", error), release.published)
            << release.version << ": " << error;
    }
    std::string error;
    // The loop leaves 10.00.1 as the current release. The message quotes it as it was published,
    // leading zero included.
    EXPECT_FALSE(PublishVersion(*db, "9.99", "MZ program", "", error));
    EXPECT_EQ(error, "version 9.99 is not newer than the current release 10.00.1: programs of "
                     "version 10.00.1 would never be offered it");
}

// Gives each vote test a fresh database with the demo campaign published, and the same campaign
// loaded in memory to pass to StoreVote.
class VoteStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = OpenOrDie(folder.Db("v"));
        ASSERT_TRUE(db && PublishAndLoadDemoCampaign(*db, campaign));
    }
    // The recipients are positions in the offered list, not codes: {0, 3} picks the first and
    // fourth. An empty list is a vote that is forwarded to nobody.
    VoteSubmission Vote(const char* email, std::vector<size_t> recipients) {
        VoteSubmission vote = SampleSubmission(email);
        vote.hon = "Dr.";
        vote.vote = "No";
        // The offered list is that of the first item, so these votes belong with
        // campaign.items[0].
        vote.offered = campaign.items[0].item.recipients;
        vote.recipients = std::move(recipients);
        vote.comments = "Fix the pipes first.";
        vote.friends = {"ann@example.org", "bo@example.org"};
        vote.source = "voxmain";
        return vote;
    }
    // Declared before db, so it is destroyed after it: the database closes while its folder still
    // exists.
    TempFolder folder;
    std::unique_ptr<Database> db;
    Campaign campaign;
};

TEST_F(VoteStoreTest, StoresOnceWithItsForwardingAndInvitations) {
    std::string error;
    const PublishedItem& water = campaign.items[0];
    EXPECT_EQ(StoreVote(*db, campaign, water, Vote("ann@example.org", {0, 3}), error),
              StoreOutcome::Stored)
        << error;
    // The same address on the same question is a duplicate even with another recipient chosen. The
    // counts below show that the second call added nothing: one vote, its two recipients and two
    // messages.
    EXPECT_EQ(StoreVote(*db, campaign, water, Vote("ann@example.org", {1}), error),
              StoreOutcome::Duplicate);
    EXPECT_EQ(CountRows(*db, "votes"), 1);
    EXPECT_EQ(CountRows(*db, "vote_recipients"), 2);
    EXPECT_EQ(CountRows(*db, "outbox"), 2);
    EXPECT_EQ(CountRows(*db, "invitations"), 1) << "the voter's own address is no invitation";

    Statement outbox(*db, "SELECT recipient_address, reply_to, subject, body FROM outbox "
                          "ORDER BY id");
    ASSERT_TRUE(outbox.Step());
    EXPECT_EQ(outbox.Text(0), "jane.roe@senate.example");
    EXPECT_EQ(outbox.Text(1), "ann@example.org");
    EXPECT_EQ(outbox.Text(2), "Renew the Clean Water State Revolving Fund - No");
    std::string body = outbox.Text(3);
    EXPECT_NE(body.find("Dear Senator Jane Roe,"), std::string::npos) << body;
    EXPECT_NE(body.find("Dr. Ann Lee of Dayton, OH answers No"), std::string::npos) << body;
    EXPECT_NE(body.find("Fix the pipes first."), std::string::npos) << body;
    ASSERT_TRUE(outbox.Step());
    // Position 3 of the offered list, so messages are queued in the order the recipients were
    // chosen.
    EXPECT_EQ(outbox.Text(0), "letters@dailyledger.example");

    // Another address may invite the same friend: it is listed once.
    EXPECT_EQ(StoreVote(*db, campaign, water, Vote("cy@example.org", {}), error),
              StoreOutcome::Stored);
    // The friends are ann and bo again. bo is already invited, while ann, skipped before as the
    // voter herself, is now a new friend: 1 + 1 = 2.
    EXPECT_EQ(CountRows(*db, "invitations"), 2);
}

TEST_F(VoteStoreTest, ExportsAndTallies) {
    std::string error;
    VoteSubmission vote = Vote("ann@example.org", {0, 2});
    // One comment with all that a CSV cell must handle: a leading equals sign, a comma, quotes and
    // a line break.
    vote.comments = "=HYPERLINK(\"x\"), with \"quotes\"\r\nand a line";
    ASSERT_EQ(StoreVote(*db, campaign, campaign.items[0], vote, error), StoreOutcome::Stored);
    VoteSubmission yes = Vote("bo@example.org", {});
    yes.vote = "Yes";
    yes.state = "IL";
    ASSERT_EQ(StoreVote(*db, campaign, campaign.items[0], yes, error), StoreOutcome::Stored);

    std::ostringstream csv;
    ASSERT_TRUE(ExportVotes(*db, csv));
    std::string text = csv.str();
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // export begins with the header.
    EXPECT_EQ(text.rfind("id,received_at,question,vote,email,", 0), 0u) << text;
    // The codes of positions 0 and 2 share one cell, separated by a space.
    EXPECT_NE(text.find(",sen1 rep1,"), std::string::npos) << text;
    // The apostrophe before the equals sign makes a spreadsheet take the cell as text. Inner
    // quotes are doubled and the line break stays inside the quoted cell.
    EXPECT_NE(text.find("\"'=HYPERLINK(\"\"x\"\"), with \"\"quotes\"\"\r\nand a line\""),
              std::string::npos)
        << text;

    std::vector<QuestionTally> tallies = LoadTallies(*db);
    ASSERT_FALSE(tallies.empty());
    EXPECT_EQ(tallies[0].code, "water26");
    EXPECT_EQ(tallies[0].yes, 1);
    EXPECT_EQ(tallies[0].no, 1);
    ASSERT_EQ(tallies[0].states.size(), 2u);
    // IL comes first although its vote was stored second, so the states are not in order of
    // arrival.
    EXPECT_EQ(tallies[0].states[0].state, "IL");
}

TEST_F(VoteStoreTest, KeepsTheProgramsBytesAsTheyStand) {
    // windows-1252 text as the program sends it, with a byte that code page leaves undefined.
    const std::string comments = "Caf\xe9 \x80 5 \x81 \x93quoted\x94";
    VoteSubmission vote = Vote("ann@example.org", {0});
    vote.comments = comments;
    std::string error;
    ASSERT_EQ(StoreVote(*db, campaign, campaign.items[0], vote, error), StoreOutcome::Stored)
        << error;
    Statement stored(*db, "SELECT comments, length(comments) FROM votes");
    ASSERT_TRUE(stored.Step());
    EXPECT_EQ(stored.Text(0), comments);
    // One for each byte: "Caf\xe9" is 4, the part up to the opening quote mark 7, and the quoted
    // word with its marks 8. Bytes widened or dropped in storage would change the count or the
    // text.
    EXPECT_EQ(stored.Int(1), 19);
    // A release's bytes come back whole, NULs included.
    const std::string program("MZ\x90\x00\xff\x00rest", 10);
    ASSERT_TRUE(PublishVersion(*db, "1.10", program, "", error)) << error;
    Statement release(*db, "SELECT program FROM program_versions");
    ASSERT_TRUE(release.Step());
    EXPECT_EQ(release.Text(0), program);
}

TEST(Csv, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(CsvCell("plain"), "plain");
    EXPECT_EQ(CsvCell("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvCell("say \"hi\""), "\"say \"\"hi\"\"\"");
    // A leading plus or at sign gets the apostrophe, but without a comma, quote or line break the
    // cell needs no quotes around it.
    EXPECT_EQ(CsvCell("+1 555"), "'+1 555");
    EXPECT_EQ(CsvCell("@SUM(A1)"), "'@SUM(A1)");
}

TEST(Feed, StaysWithinTheProgramsBuffer) {
    Campaign campaign;
    for (int64_t id = 1; id <= 8; ++id) {
        CampaignItem item;
        item.name = "a" + std::to_string(id);
        // Title and text are at their maximum length, so few items fit and the budget has to cut
        // the list.
        item.title = std::string(TitleMax, 'T');
        item.text = std::string(TextMax, 'x');
        campaign.items.push_back({id, item});
    }
    BuiltFeed feed = BuildFeed(campaign, false, 0);
    EXPECT_LE(feed.bytes.size(), FeedBodyBudget);
    // Two items fit and the other six are counted as left out, which accounts for all eight. The
    // split follows from TitleMax, TextMax and FeedBodyBudget, so a change to one of them can move
    // these numbers.
    EXPECT_EQ(feed.slots, 2u);
    EXPECT_EQ(feed.itemsLeftOut, 6u);
}

} // namespace
} // namespace voxserver
