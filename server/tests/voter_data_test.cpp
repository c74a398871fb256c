// A voter's data on request: shown whole (text and a JSON export that gives back every stored
// field), forgotten without a trace in any table or in the database file, with the tallies as
// they were and none of their waiting messages sent; a friend's address forgotten for good;
// old delivered votes erased by the retention period.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "base/windows_1252.h"
#include "campaign/campaign_store.h"
#include "cli/voters_commands.h"
#include "loopback_smtp_relay.h"
#include "mail/smtp_delivery.h"
#include "test_database.h"
#include "test_server.h"
#include "trust_fixture.h"
#include "vote_fixture.h"
#include "votes/invitation_handover.h"
#include "votes/published_tallies.h"
#include "votes/exports.h"
#include "votes/vote_store.h"
#include "votes/voter_erasure.h"

namespace voxserver {
namespace {

// The SQL, the first entry of HerTraces and the expected output below spell this address out
// again, so a change here has to be made there too.
constexpr char Quintessa[] = "quintessa.marbleworth@example.org";
// What must be gone after she is forgotten: her address, names, street, comments, a friend.
constexpr const char* HerTraces[] = {"quintessa.marbleworth",
                                     "Quintessa",
                                     "Marbleworth",
                                     "Zephyrine",
                                     "Unit 9",
                                     "555 0199",
                                     "pipes of Eastwood",
                                     "zeb.friend@example.org"};

// Each test gets a new folder and database with the demo campaign published. folder is declared
// before db, so the database is closed before the folder's destructor runs.
class VoterDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = OpenOrDie(folder.Db("v"));
        ASSERT_TRUE(PublishAndLoadDemoCampaign(*db, campaign));
    }
    VoteSubmission Her(size_t action) {
        VoteSubmission vote = SampleSubmission(Quintessa);
        vote.hon = "Dr.";
        vote.first = "Quintessa";
        vote.last = "Marbleworth";
        vote.addr = "77 Zephyrine Lane";
        vote.apt = "Unit 9";
        vote.phone = "+1 937 555 0199";
        // The comment mixes a line break with bytes above ASCII: 0xE9 and 0x80 are letters or
        // signs in Windows-1252, while 0x81 has no character there. The text view must return the
        // bytes as stored, and the JSON export must turn them into UTF-8 without losing one.
        vote.comments = "Mind the pipes of Eastwood,\r\ncaf\xe9 \x80 \x81";
        vote.friends = {"bo@example.org", "zeb.friend@example.org"};
        vote.source = "voxmain";
        // Her two answers differ, so an erasure that changed or mixed up the answers would show in
        // the tallies.
        vote.vote = action == 0 ? "No" : "Yes";
        Offer(vote, action);
        return vote;
    }
    // Offers all of the action's recipients and chooses the first two, so each stored vote makes
    // two messages in the outbox. The message counts expected in the tests rest on this. action
    // must be a valid index into campaign.items.
    void Offer(VoteSubmission& vote, size_t action) {
        vote.questionCode = campaign.items[action].item.name;
        vote.offered = campaign.items[action].item.recipients;
        vote.recipients = {0, 1};
    }
    // A failed ASSERT leaves only this helper; the calling test goes on with the vote missing.
    void Store(const VoteSubmission& vote, size_t action) {
        std::string error;
        ASSERT_EQ(StoreVote(*db, campaign, campaign.items[action], vote, error),
                  StoreOutcome::Stored)
            << error;
    }
    // Quintessa's two votes; Cy's, who invites her; Dee's, who invites her friend Zeb too.
    void StoreVoters() {
        // The order fixes the row ids that tests use in their SQL. With two messages for each
        // vote, Quintessa's are outbox rows 1 to 4, Cy's 5 and 6, and Dee's 7 and 8.
        Store(Her(0), 0);
        Store(Her(1), 1);
        VoteSubmission cy = SampleSubmission("cy@example.org");
        Offer(cy, 0);
        cy.friends = {Quintessa};
        Store(cy, 0);
        VoteSubmission dee = SampleSubmission("dee@example.org");
        // Dee votes from another state than the others, so the tallies by state have more than one
        // line to keep.
        dee.state = "IL";
        dee.zip5 = "62701";
        Offer(dee, 1);
        dee.friends = {"zeb.friend@example.org"};
        Store(dee, 1);
    }
    // Joins normal output and error output in out, replacing what it held, so a test can look for
    // a message without knowing which stream carried it.
    int Run(VoterRequest request, const std::string& email, std::string& out,
            const std::string& format = "text") {
        std::ostringstream o, e;
        int status = RunVoterRequest(*db, request, email, format, o, e);
        out = o.str() + e.str();
        return status;
    }
    // Tallies by state and by district, and the votes' anonymous part, as text to compare.
    std::string Tallies() {
        std::ostringstream out;
        PrintTallies(LoadTallies(*db), out);
        PublishedTallies published = LoadPublishedTallies(*db, 1);
        PrintTallies(published.questions, out);
        PrintDistrictTallies(published.districts, out);
        // Lists just the columns an erasure has to keep. Address, names and comments are left out
        // because they are meant to change, and comparing them would make every erasure look like
        // damage. The loop's 7 must match the number of columns.
        Statement votes(*db, "SELECT id, received_at, item_id, question_code, vote, state, zip5 "
                             "FROM votes ORDER BY id");
        while (votes.Step()) {
            for (int c = 0; c < 7; ++c) {
                out << votes.Text(c) << " ";
            }
            out << "\n";
        }
        return out.str();
    }
    TempFolder folder;
    std::unique_ptr<Database> db;
    Campaign campaign;
};

// Every column of every table holding needle: "table.column" each.
std::vector<std::string> FindInTables(Database& db, const std::string& needle) {
    // Reads the table list from the engine itself, so a table added to the schema later is
    // searched without a change here. One entry is returned for each matching cell: an address
    // found in two rows of a column appears twice, and tests count on that.
    std::vector<std::string> tables, found;
    Statement list(db, db.Kind() == Engine::Sqlite
                           ? "SELECT name FROM sqlite_master WHERE type = 'table'"
                           : "SELECT table_name FROM information_schema.tables WHERE "
                             "table_schema = current_schema()");
    while (list.Step()) {
        tables.push_back(list.Text(0));
    }
    // Guards the tests that expect nothing found: a list that came back empty would let them pass
    // without a single row being read.
    EXPECT_GT(tables.size(), 15u);
    for (const std::string& table : tables) {
        // A table name cannot be a bound parameter, so it is joined into the SQL; the names come
        // from the database's own list.
        Statement rows(db, ("SELECT * FROM " + table).c_str());
        while (rows.Step()) {
            for (int c = 0; c < rows.Columns(); ++c) {
                if (rows.Text(c).find(needle) != std::string::npos) {
                    found.push_back(table + "." + rows.ColumnName(c));
                }
            }
        }
    }
    return found;
}

// SQLite: the file and its log, byte for byte.
bool FileHolds(const std::string& path, const std::string& needle) {
    // In write-ahead mode recent pages stand in the -wal file until a checkpoint copies them over,
    // so text gone from one file can survive in the other.
    for (const std::string& file : {path, path + "-wal"}) {
        if (ReadText(file).find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Searches the tables on both engines, and on SQLite the raw files as well, since deleted rows can
// stay readable in free pages that no query returns.
void ExpectNoTrace(Database& db, const std::string& location, const char* when) {
    for (const char* trace : HerTraces) {
        EXPECT_EQ(FindInTables(db, trace), std::vector<std::string>{}) << trace << " " << when;
        if (db.Kind() == Engine::Sqlite) {
            EXPECT_FALSE(FileHolds(location, trace)) << trace << " in the file " << when;
        }
    }
}

// Runs the command once with her messages waiting and once with them sent or failed. Her two votes
// with two offices each make the 4 messages in both. Bo and Zeb are named in both of her votes but
// stored once, hence 2 friends' addresses, and the 1 invitation is the one Cy made for her.
TEST_F(VoterDataTest, ForgetLeavesNoTraceAndTheTalliesAsTheyWere) {
    struct Case {
        const char* name;
        const char* address; // as the operator types it
        bool herMessagesSent;
        const char* said; // lines the command prints
    };
    const Case cases[] = {
        {"waiting messages", Quintessa, false,
         "  2 votes: contact details and comments erased; question, answer, time, state and "
         "ZIP code kept (the tallies are unchanged)\n"
         "  4 waiting messages dropped (never sent)\n"
         "  0 sent or failed messages: text and Reply-To erased\n"
         "  0 web form messages deleted\n"
         "  2 friends' addresses the votes gave deleted\n"
         "  1 invitation of this address deleted; it is never invited again\n"},
        {"sent messages, address in capitals", "  Quintessa.Marbleworth@EXAMPLE.org", true,
         "  0 waiting messages dropped (never sent)\n"
         "  4 sent or failed messages: text and Reply-To erased\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder own;
        // Each case replaces the fixture's database with a new one, so row ids start again at 1
        // and the first case's erasure cannot affect the second.
        db = OpenOrDie(own.Db("v"));
        ASSERT_TRUE(PublishAndLoadDemoCampaign(*db, campaign));
        StoreVoters();
        if (c.herMessagesSent) {
            // Three sent, one failed for good, and a relay's reason that quotes her.
            ASSERT_TRUE(db->Exec("UPDATE outbox SET sent_at = '2027-01-02T00:00:00Z', "
                                 "attempts = 1, last_error = 'earlier: Quintessa 451' "
                                 "WHERE reply_to = 'quintessa.marbleworth@example.org'"));
            // Row 4 is the second message of her second vote. The update above marked it sent; now
            // it counts as failed, and the command's figure of 4 must cover both kinds.
            ASSERT_TRUE(db->Exec("UPDATE outbox SET sent_at = NULL, "
                                 "failed_at = '2027-01-02T00:00:00Z' WHERE id = 4"));
            ASSERT_TRUE(db->Exec("INSERT INTO outbox_attempts (outbox_id, attempted_at, outcome, "
                                 "reply_code, reason) VALUES (4, '2027-01-02T00:00:00Z', "
                                 "'failed', 550, '550 no such user: Dr. Quintessa Marbleworth')"));
        }
        // A copy of her data left in free space by an earlier change must go too.
        ASSERT_TRUE(db->Exec("UPDATE votes SET comments = comments || ' ' WHERE id = 1"));
        // Taken after the setup changes and right before the command, so a difference can come
        // only from the erasure.
        std::string before = Tallies();
        std::string out;
        ASSERT_EQ(Run(VoterRequest::Forget, c.address, out), 0) << out;
        // The answer names the address in its stored form, even where the operator typed capitals
        // and leading spaces.
        EXPECT_NE(out.find(std::string("forgot ") + Quintessa + ":\n"), std::string::npos) << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_EQ(Tallies(), before);
        ExpectNoTrace(*db, own.Db("v"), "after forget");
        if (db->Kind() == Engine::Sqlite) {
            // VACUUM rebuilds the whole file from its live content, so the second search covers
            // the new file and the log that the rebuild writes.
            ASSERT_TRUE(db->Exec("VACUUM"));
            ExpectNoTrace(*db, own.Db("v"), "after VACUUM");
        }
        // The others keep theirs.
        EXPECT_EQ(FindInTables(*db, "cy@example.org").size(), 5u);
        // The count is of cells, so a message of Cy's or Dee's erased along with hers would lower
        // it.
        EXPECT_EQ(FindInTables(*db, "dee@example.org").size(), 5u);
        Statement audit(*db, "SELECT actor, address, action, detail FROM audit");
        // The search of the tables above included this one, so the audit row records that someone
        // was forgotten without saying who. Its address column tells where the command was run,
        // here "local". The last Step proves there is exactly one row.
        ASSERT_TRUE(audit.Step());
        EXPECT_FALSE(audit.Text(0).empty());
        EXPECT_EQ(audit.Text(1), "local");
        EXPECT_EQ(audit.Text(2), "voters forget");
        EXPECT_FALSE(audit.Step());
    }
}

} // namespace
} // namespace voxserver

namespace voxserver {
namespace {

TEST_F(VoterDataTest, ShowSaysWhatIsStoredReadably) {
    StoreVoters();
    // One message is sent and the rest still wait, so both forms of the status line appear in one
    // output.
    ASSERT_TRUE(db->Exec("UPDATE outbox SET sent_at = '2027-01-02T10:00:00Z', attempts = 1 "
                         "WHERE id = 1"));
    struct Case {
        const char* address;
        std::vector<std::string> lines;
    };
    // Several expected lines stop right before a time, as in "made " or "(", because votes are
    // stored at the real time of the run.
    const Case cases[] = {
        {Quintessa,
         {"Stored about quintessa.marbleworth@example.org: 2 votes\n",
          "  Contact:   Dr. Quintessa Marbleworth, 77 Zephyrine Lane, Unit 9, Dayton, OH 45402, "
          "phone +1 937 555 0199\n",
          "  Comments:  Mind the pipes of Eastwood,\n             caf\xe9 \x80 \x81\n",
          "  Offices chosen: sen1, sen2\n",
          "    #1 to Senator Jane Roe <jane.roe@senate.example>, made ",
          ": sent 2027-01-02T10:00:00Z, 1 attempt\n      Reply-To: "
          "quintessa.marbleworth@example.org\n",
          ": waiting, 0 attempts\n", "  Friends invited: \n    bo@example.org (",
          "    zeb.friend@example.org (", "Invited as a friend by other voters: 1 time, on 20",
          "On the list of addresses never invited: no\n"}},
        {"Nobody@Example.org",
         {"Stored about nobody@example.org: 0 votes\n",
          "Invited as a friend by other voters: never\n"}},
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_EQ(Run(VoterRequest::Show, c.address, out), 0) << out;
        // Each line is looked for on its own, so the test fixes the wording but not the order.
        for (const std::string& line : c.lines) {
            EXPECT_NE(out.find(line), std::string::npos) << line << "\n--- in ---\n" << out;
        }
    }
    std::string out;
    // Run joins both streams, and out equals the message exactly, so a refused address prints
    // nothing else.
    EXPECT_EQ(Run(VoterRequest::Show, "not an address", out), 1);
    EXPECT_EQ(out, "voxserver: \"not an address\" is not an e-mail address\n");
    EXPECT_EQ(Run(VoterRequest::Show, Quintessa, out, "xml"), 1);
}

// The JSON value of a stored column, as the database gives it back.
std::string StoredText(const nlohmann::json& value) {
    // Null gets a marker of its own, which ExpectRowsExported uses too; without it a null column
    // and an empty text would compare equal.
    if (value.is_null()) {
        return "(null)";
    }
    if (value.is_number_integer()) {
        return std::to_string(value.get<int64_t>());
    }
    std::string bytes;
    // The export is UTF-8 while the database holds Windows-1252 bytes, so the text is converted
    // back before the comparison.
    EXPECT_TRUE(Utf8ToWindows1252(value.get<std::string>(), bytes));
    return bytes;
}

// Every column of the rows of table that the SQL selects, against the export's objects.
void ExpectRowsExported(Database& db, const std::string& sql, const nlohmann::json& rows) {
    // The callers select with *, so a column added to a table fails here until the export has it.
    // The check runs from table to export: further keys in an object, such as a vote's "offices",
    // are allowed.
    Statement select(db, sql.c_str());
    size_t n = 0;
    while (select.Step()) {
        // Stops before reading past the end when the table has more rows than the export.
        ASSERT_LT(n, rows.size()) << sql;
        const nlohmann::json& row = rows[n++];
        for (int c = 0; c < select.Columns(); ++c) {
            std::string column = select.ColumnName(c);
            ASSERT_TRUE(row.contains(column)) << sql << ": " << column << " is not exported";
            EXPECT_EQ(StoredText(row[column]), select.IsNull(c) ? "(null)" : select.Text(c))
                << sql << ": " << column;
        }
    }
    // Catches the opposite case, an export with more rows than the query returned.
    EXPECT_EQ(n, rows.size()) << sql;
}

TEST_F(VoterDataTest, ShowAsJsonGivesBackEveryStoredField) {
    StoreVoters();
    // Fills columns that are null in a waiting message, so the export is compared with values as
    // well as nulls.
    ASSERT_TRUE(db->Exec("UPDATE outbox SET sent_at = '2027-01-02T10:00:00Z', attempts = 2, "
                         "last_error = 'x' WHERE id = 2"));
    ASSERT_TRUE(db->Exec("INSERT INTO outbox_attempts (outbox_id, attempted_at, outcome, "
                         "reply_code, reason) VALUES (2, '2027-01-02T10:00:00Z', 'sent', 250, "
                         "'250 queued')"));
    std::string out;
    ASSERT_EQ(Run(VoterRequest::Show, Quintessa, out, "json"), 0) << out;
    nlohmann::json exported = nlohmann::json::parse(out);
    EXPECT_EQ(exported["email"], Quintessa);
    EXPECT_EQ(exported["friend_listed"], false);
    ASSERT_EQ(exported["invited_by_others_at"].size(), 1u);
    ASSERT_EQ(exported["votes"].size(), 2u);
    // The stored bytes 0xE9, 0x80 and 0x81 appear as C3 A9, E2 82 AC and C2 81. The byte without a
    // character of its own becomes U+0081, so converting back can restore it.
    EXPECT_EQ(exported["votes"][0]["comments"], "Mind the pipes of Eastwood,\r\ncaf\xc3\xa9 "
                                                "\xe2\x82\xac \xc2\x81");
    EXPECT_EQ(exported["votes"][0]["action_title"],
              "Renew the Clean Water Act funding for small towns");
    for (const nlohmann::json& vote : exported["votes"]) {
        std::string id = std::to_string(vote["id"].get<int64_t>());
        // The columns of votes are keys of the vote object itself, beside its nested lists, so the
        // object is wrapped in an array to serve as a single row.
        ExpectRowsExported(*db, "SELECT * FROM votes WHERE id = " + id,
                           nlohmann::json::array({vote}));
        ExpectRowsExported(*db,
                           "SELECT * FROM vote_recipients WHERE vote_id = " + id + " ORDER BY slot",
                           vote["offices"]);
        ExpectRowsExported(*db, "SELECT * FROM outbox WHERE vote_id = " + id + " ORDER BY id",
                           vote["messages"]);
        ExpectRowsExported(*db,
                           "SELECT * FROM outbox_attempts WHERE outbox_id IN (SELECT id FROM "
                           "outbox WHERE vote_id = " +
                               id + ") ORDER BY id",
                           vote["message_attempts"]);
        ExpectRowsExported(*db, "SELECT * FROM web_form_messages WHERE vote_id = " + id,
                           vote["web_form_messages"]);
        ExpectRowsExported(*db, "SELECT * FROM invitations WHERE vote_id = " + id + " ORDER BY id",
                           vote["invitations"]);
    }
    // Two empty lists would also agree with each other, so these sizes prove that there was
    // something to compare. Message 2 belongs to the first vote, and so does its one attempt.
    EXPECT_EQ(exported["votes"][0]["messages"].size(), 2u);
    EXPECT_EQ(exported["votes"][0]["message_attempts"].size(), 1u);
    EXPECT_EQ(exported["votes"][0]["invitations"].size(), 2u);
}

// Each address is forgotten, searched for in the tables, then named again in a new vote. The cases
// cover a friend named by two voters, one typed in capitals, and one never stored, who must still
// go on the list although there is nothing to delete.
TEST_F(VoterDataTest, AForgottenFriendIsNeverInvitedAgain) {
    StoreVoters();
    struct Case {
        const char* friendAddress; // as the operator types it
        const char* said;
        const char* stored; // the address as stored
    };
    // Zeb is named by Quintessa and by Dee, yet only 1 invitation is deleted: a friend already
    // invited gets no second one.
    const Case cases[] = {
        {"zeb.friend@example.org",
         "forgot zeb.friend@example.org:\n  1 invitation of this address deleted; it is never "
         "invited again\n",
         "zeb.friend@example.org"},
        {"BO@example.org", "  1 invitation of this address deleted", "bo@example.org"},
        {"never.seen@example.org", "  0 invitations of this address deleted",
         "never.seen@example.org"},
    };
    int voter = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.friendAddress);
        std::string out;
        ASSERT_EQ(Run(VoterRequest::ForgetFriend, c.friendAddress, out), 0) << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        // Also shows that the audit row of the command does not contain the address.
        EXPECT_EQ(FindInTables(*db, c.stored), std::vector<std::string>{});
        // A later vote that names the friend, in any case, invites the others only.
        std::string email = "later" + std::to_string(++voter) + "@example.org";
        VoteSubmission later = SampleSubmission(email.c_str());
        Offer(later, 0);
        later.friends = {c.stored, "fresh" + std::to_string(voter) + "@example.org"};
        Store(later, 0);
        EXPECT_EQ(FindInTables(*db, c.stored), std::vector<std::string>{});
        // The fresh friend of the same vote must be stored, otherwise a vote that dropped its
        // whole list of friends would pass too.
        EXPECT_EQ(FindInTables(*db, "fresh" + std::to_string(voter) + "@example.org"),
                  std::vector<std::string>{"invitations.address"});
        ASSERT_EQ(Run(VoterRequest::Show, c.stored, out), 0);
        EXPECT_NE(out.find("On the list of addresses never invited: yes\n"), std::string::npos);
    }
    // Only keyed hashes are kept: 32 bytes each, none the address.
    Statement listed(*db, "SELECT hash, reason FROM friend_hashes");
    int rows = 0;
    while (listed.Step()) {
        ++rows;
        EXPECT_EQ(listed.Text(0).size(), 32u);
        EXPECT_EQ(listed.Text(1), "forgotten");
    }
    // One hash for each of the three addresses, including the one that had no invitation.
    EXPECT_EQ(rows, 3);
    // Six requests ran, three to forget and three to show; only the forgetting leaves an audit
    // row.
    EXPECT_EQ(CountRows(*db, "audit"), 3);
}

TEST_F(VoterDataTest, AForgottenVotersWaitingMessagesAreNeverDelivered) {
    StoreVoters();
    std::string out;
    ASSERT_EQ(Run(VoterRequest::Forget, Quintessa, out), 0) << out;
    LoopbackSmtpRelay sink;
    SmtpRelay relay;
    relay.port = sink.Port();
    relay.from = "votes@narvel.example";
    DeliveryReport report = DeliverOutbox(*db, relay, 100);
    // Two messages each for Cy's and Dee's votes. Her four were removed from the outbox before the
    // round began.
    EXPECT_EQ(report.sent, 4) << "Cy's and Dee's";
    // Cy named her as a friend, so this also shows that a message to an office does not carry the
    // voter's invitations.
    for (const std::string& message : sink.Messages()) {
        EXPECT_EQ(message.find("quintessa"), std::string::npos) << message;
    }
    EXPECT_EQ(sink.Transcript().find("Marbleworth"), std::string::npos);
}

// Recognizes her messages by her address in their text and counts those the relay has taken so
// far, so the value can grow while a round runs.
size_t HerMessages(LoopbackSmtpRelay& relay) {
    size_t hers = 0;
    for (const std::string& message : relay.Messages()) {
        hers += message.find("quintessa") != std::string::npos;
    }
    return hers;
}

// Whether the delivery round is in the middle of her messages. On SQLite the round marks the
// message it sends. On PostgreSQL its row is locked, which only a row lock of our own could see,
// and taking one would take the row from the round; there the relay shows it instead: it has
// taken her first message, and the round goes on to her second.
bool HerMessagesUnderWay(Database& db, LoopbackSmtpRelay& relay) {
    if (db.Kind() == Engine::Sqlite) {
        Statement marked(db, "SELECT 1 FROM outbox WHERE id = 1 AND sending_at IS NOT NULL");
        return marked.Step();
    }
    return HerMessages(relay) >= 1;
}

// A delivery round under way in another process (another server, on PostgreSQL) while the
// voter is forgotten: the message it is sending is finished (and then erased), the others are
// never sent.
TEST_F(VoterDataTest, AForgetWaitsForTheMessageBeingSentAndDropsTheRest) {
    StoreVoters();
    // The relay's delay of 300 ms stretches each message, leaving time for the forget to arrive in
    // the middle of the round.
    LoopbackSmtpRelay sink(std::chrono::milliseconds(300));
    SmtpRelay relay;
    relay.port = sink.Port();
    relay.from = "votes@narvel.example";
    std::atomic<int> sent{0};
    std::thread otherServer([&] {
        // The thread opens its own connection, as a separate server would, so the two sides
        // coordinate only through the database.
        auto own = OpenOrDie(folder.Db("v"));
        sent = DeliverOutbox(*own, relay, 100).sent;
    });
    // The round holds her first message while the relay takes its time over it.
    for (int wait = 0; wait < 500 && !HerMessagesUnderWay(*db, sink); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string out;
    ASSERT_EQ(Run(VoterRequest::Forget, Quintessa, out), 0) << out;
    // Read before the join, while the round may still be sending Cy's and Dee's messages. The same
    // count after the join then proves that none of hers followed once the command had returned.
    size_t hersWhenForgotten = HerMessages(sink);
    otherServer.join();
    EXPECT_GE(hersWhenForgotten, 1u) << "the message under way was finished first";
    EXPECT_LE(hersWhenForgotten, 2u) << "the round went on taking her messages";
    // Her four messages are either finished or dropped: with 1 finished the command must report 3,
    // with 2 finished it must report 2.
    EXPECT_NE(out.find(std::to_string(4 - hersWhenForgotten) + " waiting messages dropped"),
              std::string::npos)
        << out;
    EXPECT_EQ(HerMessages(sink), hersWhenForgotten) << "a message of hers went out afterwards";
    // The round's own total is hers that were finished plus the four of Cy and Dee, so dropping
    // hers did not end the round early. sent is read after the join, when the thread has written
    // it.
    EXPECT_EQ(sent, static_cast<int>(hersWhenForgotten) + 4);
    // An erased message has an empty reply_to and a time of sending, so it falls outside this
    // count. Cy's and Dee's keep their reply_to and make up the 4; a message of hers still waiting
    // would make it more.
    Statement left(*db, "SELECT COUNT(*) FROM outbox WHERE reply_to <> '' OR sent_at IS NULL");
    ASSERT_TRUE(left.Step());
    EXPECT_EQ(left.Int(0), 4) << "Cy's and Dee's";
    ExpectNoTrace(*db, folder.Db("v"), "after the round");
}

TEST_F(VoterDataTest, HandedOverInvitationsLeaveOnlyHashesAndAreNeverRepeated) {
    StoreVoters();
    std::ostringstream csv;
    int64_t handedOver = 0;
    std::string error;
    ASSERT_TRUE(HandOverInvitations(*db, csv, "tester", handedOver, error)) << error;
    // Bo and Zeb from Quintessa's first vote and Quintessa from Cy's; the repeated names in her
    // second vote and in Dee's added no rows.
    EXPECT_EQ(handedOver, 3);
    // The lines end in CR LF, so cutting at the newline leaves the CR in the expected header.
    EXPECT_EQ(csv.str().substr(0, csv.str().find('\n')),
              "id,created_at,address,invited_by,first,last,question\r");
    for (const char* row : {",bo@example.org,quintessa.marbleworth@example.org,Quintessa,",
                            ",zeb.friend@example.org,quintessa.marbleworth@example.org,",
                            ",quintessa.marbleworth@example.org,cy@example.org,Ann,Lee,water26"}) {
        EXPECT_NE(csv.str().find(row), std::string::npos) << row << " in\n" << csv.str();
    }
    // Only the friends are searched for: Quintessa's own address remains in her votes, which a
    // hand-over does not erase.
    EXPECT_EQ(FindInTables(*db, "bo@example.org"), std::vector<std::string>{});
    EXPECT_EQ(FindInTables(*db, "zeb.friend"), std::vector<std::string>{});
    EXPECT_EQ(CountRows(*db, "invitations"), 0);
    // A later vote invites only the friends never handed over.
    VoteSubmission later = SampleSubmission("eve@example.org");
    Offer(later, 0);
    later.friends = {"bo@example.org", "fresh@example.org", "zeb.friend@example.org"};
    Store(later, 0);
    Statement stored(*db, "SELECT address FROM invitations");
    // Exactly one row: of the three friends named, the two handed over before are passed by.
    ASSERT_TRUE(stored.Step());
    EXPECT_EQ(stored.Text(0), "fresh@example.org");
    EXPECT_FALSE(stored.Step());
    stored.Reset();
    // An output that fails keeps them.
    std::ostringstream broken;
    // With badbit set, every write to the stream fails, like a full disk would. The invitations
    // may be deleted only when the output succeeded, or they would be lost.
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(HandOverInvitations(*db, broken, "tester", handedOver, error));
    EXPECT_EQ(CountRows(*db, "invitations"), 1);
    std::ostringstream second;
    ASSERT_TRUE(HandOverInvitations(*db, second, "tester", handedOver, error)) << error;
    // The invitation kept by the failed attempt goes out now, so that attempt must not have marked
    // the friend as handed over.
    EXPECT_EQ(handedOver, 1);
    std::string secondCsv = second.str();
    // Two line ends: the header and one row.
    EXPECT_EQ(std::count(secondCsv.begin(), secondCsv.end(), '\n'), 2);
    Statement audit(*db, "SELECT actor, action, detail FROM audit ORDER BY id");
    // Two audit rows for three attempts, since the failed hand-over must leave none. The text says
    // "1 invitations" because the detail is not adapted to the number.
    for (const char* detail : {"3 invitations", "1 invitations"}) {
        ASSERT_TRUE(audit.Step());
        EXPECT_EQ(audit.Text(0) + " " + audit.Text(1) + " " + audit.Text(2),
                  std::string("tester invitations hand-over ") + detail);
    }
    EXPECT_FALSE(audit.Step());
}

// A voter of confirming actions: one vote confirmed (its confirmation e-mail sent, the sender
// trusted), one waiting for its link with its messages held. Forget leaves nothing of theirs.
TEST(VoterDataOfConfirmedVotes, ForgetLeavesNoConfirmationTrustOrHeldMessage) {
    TrustFixture trust("voters");
    auto server = trust.Start();
    constexpr char Voter[] = "jane.doe@example.org";
    ASSERT_EQ(TrustFixture::Status(trust.Vote(server->Port(), "river1", Voter)), 200);
    TestClient client = server->Client();
    // The link's ID-TOKEN is posted as the form field t, which confirms the first vote.
    auto page = client.Post("/confirm", "t=" + trust.TokenSentTo(Voter),
                            "application/x-www-form-urlencoded");
    ASSERT_TRUE(page);
    trust.clock->fetch_add(600); // ten minutes on: a new confirmation for the next vote
    // The second vote has to wait for its own link, so the trust is removed before it is posted; a
    // row is put back by hand below for the forget to erase.
    ASSERT_TRUE(trust.Db().Exec("DELETE FROM trusted_senders"));
    ASSERT_EQ(TrustFixture::Status(trust.Vote(server->Port(), "air1", Voter)), 200);
    server->Stop();
    ASSERT_TRUE(trust.Db().Exec("UPDATE outbox SET sent_at = '2027-01-04T12:00:01Z' "
                                "WHERE purpose = 'confirmation'"));
    ASSERT_TRUE(trust.Db().Exec("INSERT INTO trusted_senders (email, confirmed_at) "
                                "VALUES ('jane.doe@example.org', '2027-01-04T12:00:00Z')"));
    // The search at the end passes on empty tables, so both must hold rows before the command
    // runs.
    for (const char* table : {"confirmations", "held_outbox"}) {
        EXPECT_GT(CountRows(trust.Db(), table), 0) << table;
    }
    std::ostringstream text, json, out, err;
    ASSERT_EQ(RunVoterRequest(trust.Db(), VoterRequest::Show, Voter, "text", text, err), 0);
    for (const char* line :
         {"  Confirmed: yes\n", "  Confirmed: no, waiting for the voter's link\n",
          "    held until confirmed: to Senator Jane Roe <jane.roe@senate",
          ", confirmed 2027-01-04T12:00:00Z\n", ", not used\n",
          "Trusted sender: since 2027-01-04T12:00:00Z\n"}) {
        EXPECT_NE(text.str().find(line), std::string::npos) << line << " in\n" << text.str();
    }
    ASSERT_EQ(RunVoterRequest(trust.Db(), VoterRequest::Show, Voter, "json", json, err), 0);
    nlohmann::json exported = nlohmann::json::parse(json.str());
    ExpectRowsExported(trust.Db(), "SELECT * FROM confirmations ORDER BY id",
                       exported["confirmations"]);
    // The query reads the whole of held_outbox, which works because only the second vote, on air1,
    // is still waiting for its link.
    ASSERT_EQ(exported["votes"].size(), 2u);
    ExpectRowsExported(trust.Db(), "SELECT * FROM held_outbox ORDER BY recipient_code",
                       exported["votes"][1]["held_messages"]);
    EXPECT_EQ(exported["trusted_since"], "2027-01-04T12:00:00Z");
    ASSERT_EQ(RunVoterRequest(trust.Db(), VoterRequest::Forget, Voter, "text", out, err), 0)
        << err.str();
    // The search goes through all tables, so it covers confirmations, trusted senders and held
    // messages as well as the votes.
    for (const char* trace : {Voter, "Elm Street", "Doe", "555 0100"}) {
        EXPECT_EQ(FindInTables(trust.Db(), trace), std::vector<std::string>{}) << trace;
    }
}

// A round that died while sending leaves its mark: an old one holds nothing up.
TEST_F(VoterDataTest, AMarkOfADeadDeliveryRoundDoesNotHoldAForgetUp) {
    StoreVoters();
    ASSERT_TRUE(db->Exec("UPDATE outbox SET sending_at = '2027-01-01T00:00:00Z' WHERE id = 1"));
    // steady_clock does not jump when the system time is set, so the measured span is the real
    // one.
    auto started = std::chrono::steady_clock::now();
    std::string out;
    ASSERT_EQ(Run(VoterRequest::Forget, Quintessa, out), 0) << out;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // All four count as dropped, so the marked message is treated as waiting and not as one being
    // sent.
    EXPECT_NE(out.find("  4 waiting messages dropped (never sent)\n"), std::string::npos) << out;
}

// The clock the retention reckons from, 2028-03-01 at noon.
std::chrono::system_clock::time_point FakeNow() {
    return std::chrono::system_clock::from_time_t(1835524800);
}

TEST(Retention, TheCutoffIsDaysBeforeNow) {
    // 2028 is a leap year: 29 February lies within the 365 days, so the cutoff falls on 2 March
    // 2027 and not on 1 March. One day back lands on the leap day itself.
    EXPECT_EQ(RetentionCutoff(FakeNow(), 365), "2027-03-02T12:00:00Z");
    EXPECT_EQ(RetentionCutoff(FakeNow(), 1), "2028-02-29T12:00:00Z");
}

TEST_F(VoterDataTest, RetentionErasesExactlyTheOldDeliveredVotes) {
    struct Case {
        const char* email;
        const char* receivedAt;
        bool delivered;
        bool erased;
    };
    // The cutoff is 2027-03-02T12:00:00Z. A vote one second earlier is erased and a vote at
    // exactly that time stays, so the bound is exclusive. The waiting votes stay whatever their
    // age, because erasing them would lose messages not yet sent.
    const Case cases[] = {
        {"old.sent@example.org", "2027-03-01T00:00:00Z", true, true},
        {"edge.sent@example.org", "2027-03-02T11:59:59Z", true, true},
        {"young.sent@example.org", "2027-03-02T12:00:00Z", true, false},
        {"old.waiting@example.org", "2026-01-01T00:00:00Z", false, false},
        {"new.waiting@example.org", "2028-02-01T00:00:00Z", false, false},
    };
    for (const Case& c : cases) {
        VoteSubmission vote = SampleSubmission(c.email);
        Offer(vote, 0);
        // Each vote names a friend of its own; a shared one would be stored for the first vote
        // only, and the counts below would not add up.
        vote.friends = {std::string("friend.of.") + c.email};
        Store(vote, 0);
        // StoreVote dates a vote by itself, so its age is set afterwards.
        Statement age(*db, "UPDATE votes SET received_at = ? WHERE email = ?");
        ASSERT_TRUE(age.Bind(1, c.receivedAt).Bind(2, c.email).Run());
        if (c.delivered) {
            // Both messages of the vote carry the voter's address in reply_to, so this marks the
            // whole vote delivered.
            Statement sent(*db, "UPDATE outbox SET sent_at = '2027-01-01T00:00:00Z' WHERE "
                                "reply_to = ?");
            ASSERT_TRUE(sent.Bind(1, c.email).Run());
        }
    }
    std::string before = Tallies();
    ErasureCounts counts;
    std::string error;
    // In batches of one: the second round finds the second vote, the third none.
    EXPECT_EQ(EraseExpiredVotes(*db, RetentionCutoff(FakeNow(), 365), 1, counts, error), 1);
    EXPECT_EQ(EraseExpiredVotes(*db, RetentionCutoff(FakeNow(), 365), 1, counts, error), 1);
    EXPECT_EQ(EraseExpiredVotes(*db, RetentionCutoff(FakeNow(), 365), 1, counts, error), 0)
        << error;
    // The counts add up over the three calls: two votes, with two messages and one friend each,
    // give 2, 4 and 2.
    EXPECT_EQ(counts.votes, 2);
    EXPECT_EQ(counts.sentErased, 4);
    EXPECT_EQ(counts.invitationsMade, 2);
    EXPECT_EQ(Tallies(), before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        // Tests both directions: an erased vote leaves its address nowhere, and a kept one still
        // has it.
        EXPECT_EQ(FindInTables(*db, c.email).empty(), c.erased);
        EXPECT_EQ(FindInTables(*db, std::string("friend.of.") + c.email).empty(), c.erased);
    }
    Statement erased(*db, "SELECT email, first, addr, comments FROM votes "
                          "WHERE erased_at IS NOT NULL ORDER BY id");
    ASSERT_TRUE(erased.Step());
    // The email column gets a placeholder in place of the address. old.sent was stored first in a
    // new database, so its number is 1.
    EXPECT_EQ(erased.Text(0), "erased-1");
    // The three texts joined are empty only if each of them is.
    EXPECT_EQ(erased.Text(1) + erased.Text(2) + erased.Text(3), "");
}

TEST_F(VoterDataTest, ARunningServerErasesExpiredVotesInTheBackground) {
    StoreVoters();
    // Leaves Cy's two messages waiting, so his vote must survive however old it looks.
    ASSERT_TRUE(db->Exec("UPDATE outbox SET sent_at = '2027-01-02T00:00:00Z' "
                         "WHERE reply_to <> 'cy@example.org'"));
    std::string before = Tallies();
    ServerOptions options = TestServerOptions(folder.Db("v"));
    // The server's clock runs 400 days ahead, so votes stored a moment ago look old enough to
    // erase without changing their dates.
    options.clock = [] { return std::chrono::system_clock::now() + std::chrono::hours(24 * 400); };
    // The check comes round every 200 ms, so several fit into the wait below.
    options.retentionCheck = std::chrono::milliseconds(200);
    RunningServer server(options);
    auto erasedVotes = [&] {
        Statement erased(*db, "SELECT COUNT(*) FROM votes WHERE erased_at IS NOT NULL");
        // A query that fails gives -1, which keeps the loop waiting and cannot match the expected
        // 3.
        return erased.Step() ? erased.Int(0) : -1;
    };
    // Waits up to about 5 s, 100 times 50 ms, and ends early once three votes are erased.
    for (int wait = 0; wait < 100 && erasedVotes() < 3; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The server is stopped before the final count, so no further round can change the rows while
    // they are compared; a fourth erased vote would also fail.
    server.Stop();
    EXPECT_EQ(erasedVotes(), 3) << "Quintessa's two and Dee's; Cy's messages wait";
    EXPECT_EQ(Tallies(), before);
    EXPECT_EQ(FindInTables(*db, "Marbleworth"), std::vector<std::string>{});
    EXPECT_EQ(FindInTables(*db, "cy@example.org").size(), 5u);
}

} // namespace
} // namespace voxserver
