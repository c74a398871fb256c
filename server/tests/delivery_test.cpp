// Delivery seen through: temporary refusals tried again on the schedule, permanent ones and
// bounces failing their message, and what the report per office shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/directory_commands.h"
#include "loopback_smtp_relay.h"
#include "mail/bounce_mailbox.h"
#include "mail/outbox_report.h"
#include "mail/smtp_delivery.h"
#include "private_cluster.h"
#include "test_database.h"
#include "test_server.h"
#include "votes/voter_erasure.h"

namespace voxserver {
namespace {

using namespace std::chrono_literals;

// 2027-01-03T10:00:00Z
const MailClock::time_point T0 = MailClock::from_time_t(1798970400);

// One vote, and a message to each (code, address) in turn.
void QueueMessages(Database& db, const std::vector<std::pair<std::string, std::string>>& to) {
    // One statement batch stores the item and the vote with id 1, which the messages below refer
    // to. An ASSERT in a helper ends only the helper, so after a failure here the calling test
    // still runs on, with no message queued.
    ASSERT_TRUE(db.Exec("INSERT INTO items (id, name, kind, code, title, body) "
                        "VALUES (1, 'a', 'action', 'a', 'T', '');"
                        "INSERT INTO votes (id, item_id, question_code, email, hon, first, last, "
                        "addr, apt, city, state, zip5, phone, vote, comments, source) VALUES "
                        "(1, 1, 'a', 'a@b.org', '', 'A', 'B', 'C', '', 'D', 'OH', '1', '', "
                        "'Yes', '', 'voxmain');"));
    // No id is given, so a fresh database numbers the messages from 1 in the order of the list.
    // The tests lean on this when they ask for message 1 or treat messages 3 to 5 as one office's.
    for (const auto& [code, address] : to) {
        Statement add(db, "INSERT INTO outbox (vote_id, recipient_code, recipient_name, "
                          "recipient_address, reply_to, subject, body) VALUES "
                          "(1, ?, ?, ?, 'a@b.org', 'T', 'B')");
        add.Bind(1, code).Bind(2, "Office " + code).Bind(3, address);
        ASSERT_TRUE(add.Run());
    }
}

// One message's state as the tests compare it. An empty text stands for a mark that is not set: no
// sent time, no failure, or no retry waiting.
struct Row {
    std::string sent, failed, next, lastError;
    int64_t attempts;
};

Row Message(Database& db, int64_t id) {
    // COALESCE turns the NULL of an unset time into "", so an expectation can say "" for "not
    // sent" or "not failed" without asking about NULL apart.
    Statement row(db, "SELECT COALESCE(sent_at, ''), COALESCE(failed_at, ''), "
                      "COALESCE(next_attempt_at, ''), last_error, attempts FROM outbox "
                      "WHERE id = ?");
    row.Bind(1, id);
    EXPECT_TRUE(row.Step());
    return {row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Int(4)};
}

// Each attempt becomes one text of time, outcome and reply code, such as "2027-01-03T10:00:00Z
// temporary 451", oldest first by id. A whole history can then be compared with a list in one
// check.
std::vector<std::string> Attempts(Database& db, int64_t id) {
    Statement rows(db, "SELECT attempted_at || ' ' || outcome || ' ' || reply_code FROM "
                       "outbox_attempts WHERE outbox_id = ? ORDER BY id");
    rows.Bind(1, id);
    std::vector<std::string> attempts;
    while (rows.Step()) {
        attempts.push_back(rows.Text(0));
    }
    return attempts;
}

// The port comes from the running sink, so the sink must be built first and outlive the delivery.
// The sender's domain is also the one the bounce test expects at the end of the Message-ID. The
// five second timeout leaves room for the sink that answers after 1.5 seconds.
SmtpRelay RelayAt(const LoopbackSmtpRelay& sink) {
    SmtpRelay relay;
    relay.port = sink.Port();
    relay.from = "votes@narvel.example";
    relay.timeoutSeconds = 5;
    return relay;
}

// The first digit of the reply decides: 2 marks the message sent, 5 fails it at once, and 4 leaves
// both marks empty and sets the next attempt one minute on. The stored error begins with the stage
// that refused, so a body turned down after an accepted recipient reads "DATA refused".
TEST(Delivery, EachReplyMarksTheMessageItsWay) {
    struct Case {
        const char* recipientReply;
        const char* messageReply;
        const char* sent;
        const char* failed;
        const char* next;
        const char* lastError;
    } cases[] = {
        {"250 ok", "250 queued", "2027-01-03T10:00:00Z", "", "", ""},
        {"550 5.1.1 no such user", "250 queued", "", "2027-01-03T10:00:00Z", "",
         "RCPT refused: 550 5.1.1 no such user"},
        {"250 ok", "554 5.6.0 content refused", "", "2027-01-03T10:00:00Z", "",
         "DATA refused: 554 5.6.0 content refused"},
        {"451 4.3.0 try later", "250 queued", "", "", "2027-01-03T10:01:00Z",
         "RCPT refused: 451 4.3.0 try later"},
        {"250 ok", "452 4.3.1 out of space", "", "", "2027-01-03T10:01:00Z",
         "DATA refused: 452 4.3.1 out of space"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.recipientReply) + " / " + c.messageReply);
        // A fresh database for each case gives the message id 1 again and no attempts from the
        // case before, which the checks on the attempt count need.
        TempFolder folder;
        auto db = OpenOrDie(folder.Db("v"));
        QueueMessages(*db, {{"s1", "s1@x.org"}});
        RelayBehaviour behaviour;
        behaviour.recipientReply = c.recipientReply;
        behaviour.messageReply = c.messageReply;
        LoopbackSmtpRelay sink(behaviour);
        // The time is handed in instead of read from the clock, so the stored marks can be
        // compared to the second: T0 gives 10:00:00 for a message sent or failed, 10:01:00 for one
        // to be retried.
        DeliverOutbox(*db, RelayAt(sink), 10, T0);
        Row row = Message(*db, 1);
        EXPECT_EQ(row.sent, c.sent);
        EXPECT_EQ(row.failed, c.failed);
        EXPECT_EQ(row.next, c.next);
        EXPECT_EQ(row.lastError, c.lastError);
        // A success counts as an attempt just as a refusal does, and the counter on the message
        // agrees with the rows kept in outbox_attempts.
        EXPECT_EQ(row.attempts, 1);
        EXPECT_EQ(Attempts(*db, 1).size(), 1u);
    }
}

// 451 every time: tried again 1, 5, 30 minutes, 2 and 12 hours later, then failed for good.
TEST(Delivery, TemporaryRefusalsAreTriedAgainOnTheSchedule) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("v"));
    QueueMessages(*db, {{"s1", "s1@x.org"}});
    RelayBehaviour behaviour;
    behaviour.recipientReply = "451 4.3.0 try later";
    LoopbackSmtpRelay sink(behaviour);
    // The due times add up the waits: 1, 1 + 5 = 6, 6 + 30 = 36, 36 + 120 = 156 and 156 + 720 =
    // 876 minutes after T0. Each round therefore runs at the very time the round before expects as
    // its next, and the sixth refusal leaves no next.
    struct Round {
        MailClock::time_point at;
        const char* next; // empty: failed for good
    } rounds[] = {
        {T0, "2027-01-03T10:01:00Z"},          {T0 + 1min, "2027-01-03T10:06:00Z"},
        {T0 + 6min, "2027-01-03T10:36:00Z"},   {T0 + 36min, "2027-01-03T12:36:00Z"},
        {T0 + 156min, "2027-01-04T00:36:00Z"}, {T0 + 876min, ""},
    };
    // Grows by one line for each round that is due. Compared with the stored history at the end,
    // it also shows that the rounds run one second early recorded no attempt.
    std::vector<std::string> attempts;
    for (const Round& round : rounds) {
        SCOPED_TRACE(UtcText(round.at));
        // The first round has no due time before it. Each later one is first run a second early,
        // where a due time compared too loosely would show as an attempt.
        if (round.at != T0) {
            DeliveryReport early = DeliverOutbox(*db, RelayAt(sink), 10, round.at - 1s);
            EXPECT_EQ(early.sent + early.failed, 0) << "not tried before it is due";
        }
        DeliveryReport report = DeliverOutbox(*db, RelayAt(sink), 10, round.at);
        // The round's report counts a temporary refusal as failed, although the message itself
        // stays open. The stored failed_at, checked below, is what tells the two apart.
        EXPECT_EQ(report.failed, 1);
        Row row = Message(*db, 1);
        EXPECT_EQ(row.next, round.next);
        // The first character of next is the terminator only in the last round, so failed_at must
        // be empty for five rounds and be set by the sixth.
        EXPECT_EQ(row.failed, *round.next ? "" : "2027-01-04T00:36:00Z");
        attempts.push_back(UtcText(round.at) + " temporary 451");
    }
    EXPECT_EQ(Message(*db, 1).lastError,
              "RCPT refused: 451 4.3.0 try later (given up after 6 refusals)");
    EXPECT_EQ(Attempts(*db, 1), attempts);
    // Far beyond the longest wait of the schedule, so a message still due in some way would be
    // picked up here and counted as failed again.
    EXPECT_EQ(DeliverOutbox(*db, RelayAt(sink), 10, T0 + 100h).failed, 0)
        << "a failed message is not tried again";
}

TEST(Delivery, AMessageRefusedForAWhileGoesOutWhenTheRelayTakesIt) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("v"));
    QueueMessages(*db, {{"s1", "s1@x.org"}});
    {
        // Two refusals, at T0 and at its due time one minute later, put the next attempt at T0 + 6
        // minutes. The busy sink ends with this block; the one built after it may have another
        // port, so RelayAt is asked again.
        RelayBehaviour busy;
        busy.messageReply = "421 4.7.0 busy";
        LoopbackSmtpRelay sink(busy);
        DeliverOutbox(*db, RelayAt(sink), 10, T0);
        DeliverOutbox(*db, RelayAt(sink), 10, T0 + 1min);
    }
    LoopbackSmtpRelay sink;
    EXPECT_EQ(DeliverOutbox(*db, RelayAt(sink), 10, T0 + 6min).sent, 1);
    Row row = Message(*db, 1);
    EXPECT_EQ(row.sent, "2027-01-03T10:06:00Z");
    EXPECT_EQ(row.next, "");
    // Success clears the retry time and the last error on the message itself, so the earlier
    // trouble is no longer shown as its present state. The attempts keep the history.
    EXPECT_EQ(row.lastError, "");
    // A delivered attempt is stored with the reply code 0, while a refused one keeps the relay's
    // own code, here 421.
    EXPECT_EQ(Attempts(*db, 1), (std::vector<std::string>{"2027-01-03T10:00:00Z temporary 421",
                                                          "2027-01-03T10:01:00Z temporary 421",
                                                          "2027-01-03T10:06:00Z sent 0"}));
}

// A refused login is the relay's fault, not the messages': they all stay due, none is counted
// towards its schedule, and the round ends at the first.
TEST(Delivery, ARelayProblemEndsTheRoundAndLeavesEveryMessageDue) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("v"));
    // Two messages are needed to tell a round that stops from one that goes on: the second must
    // show no attempt at all.
    QueueMessages(*db, {{"s1", "s1@x.org"}, {"s2", "s2@x.org"}});
    RelayBehaviour behaviour;
    behaviour.authMechanism = "PLAIN";
    behaviour.user = "narvel";
    behaviour.password = "right horse";
    LoopbackSmtpRelay sink(behaviour);
    // Kept in a variable, unlike in the other tests, because the same relay is used again once its
    // password has been corrected.
    SmtpRelay relay = RelayAt(sink);
    relay.user = "narvel";
    relay.password = "wrong horse";
    DeliveryReport report = DeliverOutbox(*db, relay, 10, T0);
    EXPECT_EQ(DescribeDelivery(report),
              "0 sent, 1 failed (message 1: AUTH refused: 535 5.7.8 credentials refused)");
    // A refusal of the message itself would have put 10:01:00 here. An empty next attempt leaves
    // the message due at once.
    EXPECT_EQ(Message(*db, 1).next, "") << "due again at the next round";
    EXPECT_EQ(Message(*db, 1).failed, "");
    EXPECT_EQ(Message(*db, 2).attempts, 0);
    relay.password = "right horse";
    // One second after the failed login is still short of the schedule's first wait of one minute,
    // so both messages can go out only because the login problem postponed neither.
    EXPECT_EQ(DeliverOutbox(*db, relay, 10, T0 + 1s).sent, 2);
}

// A delivery status notification as a mail system returns it.
std::string Notification(const std::string& messageId, const char* action, const char* status,
                         const char* returned) {
    // Mail systems return either the headers alone or the whole message. Any value other than
    // "headers" gives the whole one. In both forms the Message-ID is among the returned headers,
    // and it is what ties the notification to a stored message.
    std::string returnedPart =
        std::string(returned) == "headers"
            ? "Content-Type: text/rfc822-headers\n\nFrom: Narvel <votes@narvel.example>\n"
              "To: Office s1 <s1@x.org>\nMessage-ID: " +
                  messageId + "\nSubject: T\n"
            : "Content-Type: message/rfc822\n\nFrom: Narvel <votes@narvel.example>\n"
              "To: Office s1 <s1@x.org>\nMessage-ID: " +
                  messageId + "\nSubject: T\n\nB\n";
    // Three parts between the boundaries: a text for people, the machine-readable status and the
    // returned mail. The diagnostic is folded over two lines on purpose; the stored error must
    // hold it as one line with a single space at the fold. Its text stays the same for a delayed
    // notice, so there the action alone tells that nothing has failed.
    return "From: MAILER-DAEMON@mx.x.org\nTo: bounces@narvel.example\n"
           "Subject: Undelivered Mail Returned to Sender\nMIME-Version: 1.0\n"
           "Content-Type: multipart/report; report-type=delivery-status; boundary=\"BB\"\n\n"
           "--BB\nContent-Type: text/plain\n\nYour message could not be delivered.\n\n"
           "--BB\nContent-Type: message/delivery-status\n\n"
           "Reporting-MTA: dns; mx.x.org\nArrival-Date: Sun, 3 Jan 2027 10:00:01 +0000\n\n"
           "Final-Recipient: rfc822; s1@x.org\nOriginal-Recipient: rfc822;s1@x.org\n"
           "Action: " +
           std::string(action) + "\nStatus: " + status +
           "\nRemote-MTA: dns; inbox.x.org\nDiagnostic-Code: smtp; 550 5.1.1 <s1@x.org>:\n"
           "    Recipient address rejected: User unknown\n\n"
           "--BB\n" +
           returnedPart + "\n--BB--\n";
}

// Puts a mail where a mail system would leave an unread one, in the folder's "new". The
// directories may exist already, so one maildir can be filled by several calls.
void Deliver(const std::string& path, const std::string& name, const std::string& text) {
    std::filesystem::create_directories(path + "/new");
    std::filesystem::create_directories(path + "/cur");
    std::filesystem::create_directories(path + "/tmp");
    // Binary mode keeps the bytes and line ends as given. The stream is a temporary, so the file
    // is written out and closed by the end of this statement, before the mailbox is read.
    std::ofstream(path + "/new/" + name, std::ios::binary) << text;
}

TEST(Delivery, ABounceInTheMaildirFailsItsMessage) {
    // The two columns of counts and marks differ on purpose: a delay notice does name the message,
    // so it is not counted under "named none", yet it fails nothing. The failure time is that of
    // the reading round, one hour after T0, not a date from the mail.
    struct Case {
        const char* name;
        const char* action;
        const char* returned;
        bool ownId; // the notification names the message sent, or another
        const char* failedAt;
        const char* lastError;
        const char* round;
    } cases[] = {
        {"failed, headers returned", "failed", "headers", true, "2027-01-03T11:00:00Z",
         "bounced: 5.1.1 smtp; 550 5.1.1 <s1@x.org>: Recipient address rejected: User unknown",
         "1 read, 1 failed a message, 0 named none"},
        {"failed, message returned", "failed", "message", true, "2027-01-03T11:00:00Z",
         "bounced: 5.1.1 smtp; 550 5.1.1 <s1@x.org>: Recipient address rejected: User unknown",
         "1 read, 1 failed a message, 0 named none"},
        {"delayed only", "delayed", "headers", true, "", "",
         "1 read, 0 failed a message, 0 named none"},
        {"another message's", "failed", "headers", false, "", "",
         "1 read, 0 failed a message, 1 named none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        auto db = OpenOrDie(folder.Db("v"));
        QueueMessages(*db, {{"s1", "s1@x.org"}});
        LoopbackSmtpRelay sink;
        SmtpRelay relay = RelayAt(sink);
        // Must be set before the delivery, since it is the envelope sender given in MAIL FROM, the
        // address bounces are returned to. The From header of the mail is another matter.
        relay.bounceAddress = "bounces@narvel.example";
        ASSERT_EQ(DeliverOutbox(*db, relay, 10, T0).sent, 1);
        // The id is made during delivery and not known beforehand, so it is read back from the row
        // and put into the notification, as a real bounce would quote it.
        Statement sentId(*db, "SELECT message_id FROM outbox WHERE id = 1");
        ASSERT_TRUE(sentId.Step());
        std::string messageId = sentId.Text(0);
        ASSERT_TRUE(messageId.starts_with("<1.")) << messageId;
        EXPECT_TRUE(messageId.ends_with("@narvel.example>")) << messageId;
        std::string transcript = sink.Transcript();
        EXPECT_NE(transcript.find("MAIL FROM:<bounces@narvel.example>"), std::string::npos);
        // The line ends on both sides make sure that the id sent is the stored one in full and
        // stands as a header line of its own.
        EXPECT_NE(transcript.find("\r\nMessage-ID: " + messageId + "\r\n"), std::string::npos);

        std::string maildir = folder.File("bounces");
        // The foreign id has the same beginning and domain as the message's own, so comparing only
        // those parts would fail the wrong message.
        Deliver(maildir, "1798974000.M1P2.mx",
                Notification(c.ownId ? messageId : "<1.0000000000000000@narvel.example>", c.action,
                             c.action == std::string("failed") ? "5.1.1" : "4.4.7", c.returned));
        BounceRound round = ReadBounces(*db, maildir, T0 + 1h);
        EXPECT_EQ(DescribeBounces(round), c.round);
        Row row = Message(*db, 1);
        // A bounce does not undo the sending: the relay did take the message. After a bounce both
        // sent_at and failed_at are set.
        EXPECT_EQ(row.sent, "2027-01-03T10:00:00Z");
        EXPECT_EQ(row.failed, c.failedAt);
        EXPECT_EQ(row.lastError, c.lastError);
        // Reading moves the mail from "new" to "cur" and adds the Maildir suffix ":2,S", which
        // marks it as seen. The move is what keeps the second round below from reading it again.
        EXPECT_FALSE(std::filesystem::exists(maildir + "/new/1798974000.M1P2.mx"));
        EXPECT_TRUE(std::filesystem::exists(maildir + "/cur/1798974000.M1P2.mx:2,S"));
        EXPECT_EQ(DescribeBounces(ReadBounces(*db, maildir, T0 + 2h)),
                  "0 read, 0 failed a message, 0 named none")
            << "a mail is read once";
    }
}

TEST(Delivery, MailThatIsNoBounceIsPutAsideUnchanged) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("v"));
    std::string maildir = folder.File("bounces");
    // Four ways of being no usable bounce: an ordinary mail, bytes that are no mail, a real
    // failure notice whose Message-ID is empty, and a multipart report of another type. Each must
    // be counted as read and named none, and none may stop the round.
    Deliver(maildir, "a", "From: someone@x.org\nSubject: Out of office\n\nBack on Monday.\n");
    Deliver(maildir, "b", "not a mail at all \x01\x02\xff");
    Deliver(maildir, "c", Notification("", "failed", "5.1.1", "headers"));
    Deliver(maildir, "d",
            "Content-Type: multipart/report; report-type=disposition-notification; "
            "boundary=\"X\"\n\n--X\nContent-Type: text/plain\n\nread\n--X--\n");
    EXPECT_EQ(DescribeBounces(ReadBounces(*db, maildir, T0)),
              "4 read, 0 failed a message, 4 named none");
    // A mailbox that does not exist gives a round of nothing read, and its description names the
    // folder looked for, so a wrong path can be noticed.
    EXPECT_EQ(DescribeBounces(ReadBounces(*db, folder.File("absent"), T0)).find("0 read"), 0u);
    EXPECT_NE(DescribeBounces(ReadBounces(*db, folder.File("absent"), T0)).find("absent/new"),
              std::string::npos);
}

// Per office: sent, waiting and failed, the last reason; three permanent failures flag it.
TEST(Delivery, TheReportShowsEachOfficeAndFlagsOneThatKeepsBouncing) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("v"));
    // The order fixes the ids: 1 and 2 for s1, 3 to 5 for s2 and 6 for s3. The replies chosen in
    // the loop below depend on it.
    QueueMessages(*db, {{"s1", "s1@x.org"},
                        {"s1", "s1@x.org"},
                        {"s2", "gone@x.org"},
                        {"s2", "gone@x.org"},
                        {"s2", "gone@x.org"},
                        {"s3", "slow@x.org"}});
    // The office s3 is left out and s2 is stored before s1. The report still lists all three by
    // code, so its lines do not depend on this table or its order.
    ASSERT_TRUE(db->Exec("INSERT INTO recipients (code, name, address) VALUES "
                         "('s2', 'Office s2', 'gone@x.org'), ('s1', 'Office s1', 's1@x.org')"));
    // s1: both sent; s2: refused for good each time; s3: waiting after a temporary refusal.
    for (int id = 1; id <= 6; ++id) {
        // A new relay for each message, since the reply is fixed when the relay is built.
        RelayBehaviour behaviour;
        behaviour.recipientReply = id >= 3 && id <= 5 ? "550 5.1.1 no such user"
                                   : id == 6          ? "450 4.2.1 mailbox busy"
                                                      : "250 ok";
        LoopbackSmtpRelay sink(behaviour);
        // The limit of 1 gives each relay just one message. With a larger one the first relay,
        // which accepts, would take all six. Only the last is refused temporarily, so no retry
        // gets in between.
        DeliverOutbox(*db, RelayAt(sink), 1, T0 + std::chrono::minutes(id));
    }
    std::ostringstream report;
    PrintDeliveryReport(LoadDeliveryReport(*db), report);
    EXPECT_EQ(report.str(),
              "s1  Office s1 <s1@x.org>  sent 2  waiting 0  failed 0\n"
              "s2  Office s2 <gone@x.org>  sent 0  waiting 0  failed 3  last reason: RCPT "
              "refused: 550 5.1.1 no such user\n"
              "s3  Office s3 <slow@x.org>  sent 0  waiting 1  failed 0  last reason: RCPT "
              "refused: 450 4.2.1 mailbox busy\n");
    // The flag belongs to the address, not to the office's code. The single temporary refusal of
    // s3 does not count towards it.
    EXPECT_EQ(BouncingAddresses(*db), std::set<std::string>{"gone@x.org"});
    std::ostringstream list;
    ASSERT_TRUE(ListRecipients(*db, list));
    EXPECT_NE(list.str().find("s2,Office s2,,,,gone@x.org,,bouncing\r\n"), std::string::npos)
        << list.str();
    // The same line without the last word shows that the flag is left empty for an office whose
    // mail arrives.
    EXPECT_NE(list.str().find("s1,Office s1,,,,s1@x.org,,\r\n"), std::string::npos);

    // The status page shows the same, the offices' names escaped.
    ASSERT_TRUE(db->Exec("UPDATE outbox SET recipient_name = 'Office <s3>' WHERE id = 6"));
    ServerOptions options = TestServerOptions(folder.Db("v"));
    options.deliverySectionMaxAge = std::chrono::milliseconds(0);
    RunningServer server(options);
    std::optional<HttpResult> page = server.Client().Get("/status");
    ASSERT_TRUE(page);
    // The cells are sent, waiting, failed and last reason, as in the printed report. The expected
    // text runs on to the table's end, so no row may follow s3.
    EXPECT_NE(
        page->body.find("<tr><td>Office s1 &lt;s1@x.org&gt;</td><td>2</td><td>0</td>"
                        "<td>0</td><td></td></tr>\n"
                        "<tr><td>Office s2 &lt;gone@x.org&gt;</td><td>0</td><td>0</td>"
                        "<td>3</td><td>RCPT refused: 550 5.1.1 no such user</td></tr>\n"
                        "<tr><td>Office &lt;s3&gt; &lt;slow@x.org&gt;</td><td>0</td><td>1</td>"
                        "<td>0</td><td>RCPT refused: 450 4.2.1 mailbox busy</td></tr>\n"
                        "</table>"),
        std::string::npos)
        << page->body;

    // Two permanent failures are not yet a pattern.
    ASSERT_TRUE(db->Exec("DELETE FROM outbox_attempts WHERE outbox_id = 5"));
    // The outbox row of message 5 is still marked failed; only its attempt was deleted. That the
    // address is no longer flagged shows that the count is taken from the attempts.
    EXPECT_TRUE(BouncingAddresses(*db).empty());
}

// A message that failed for good is settled: it does not keep its vote's personal data past
// the retention, as one waiting to be tried again does.
TEST(Delivery, AFailedMessageLetsItsVoteExpire) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("v"));
    QueueMessages(*db, {{"s1", "s1@x.org"}});
    // Puts the vote five months before the limit of 2026-06-01 used below, so that age alone would
    // let it go and only the message can hold it back.
    ASSERT_TRUE(db->Exec("UPDATE votes SET received_at = '2026-01-01T00:00:00Z'"));
    RelayBehaviour behaviour;
    behaviour.recipientReply = "451 4.3.0 try later";
    {
        LoopbackSmtpRelay sink(behaviour);
        DeliverOutbox(*db, RelayAt(sink), 10, T0);
    }
    ErasureCounts counts;
    std::string error;
    EXPECT_EQ(EraseExpiredVotes(*db, "2026-06-01T00:00:00Z", 10, counts, error), 0)
        << "a message still to be tried keeps its vote";
    behaviour.recipientReply = "550 5.1.1 no such user";
    LoopbackSmtpRelay sink(behaviour);
    // One minute after T0 is exactly when the refused message is due. Run any earlier, the round
    // would pass over it and the permanent refusal would not be met.
    DeliverOutbox(*db, RelayAt(sink), 10, T0 + 1min);
    // An ASSERT, because the erasure below proves something only if the message really has failed.
    ASSERT_EQ(Message(*db, 1).failed, "2027-01-03T10:01:00Z");
    EXPECT_EQ(EraseExpiredVotes(*db, "2026-06-01T00:00:00Z", 10, counts, error), 1) << error;
}

// PostgreSQL restarted while the relay held a message: the relay took it, its mark was lost
// with the session. Another deliverer passes over it (the claim was committed before the relay
// was spoken to), and the first one marks it sent in its next round: it went out once.
TEST(PostgresOnlyDeliveryRestart, AMessageTheRelayTookAsTheDatabaseRestartedGoesOutOnce) {
    ASSERT_TRUE(TestingOnPostgres()) << "needs the tests' PostgreSQL cluster";
    // The test stops the database server in the middle of its work, so it uses a cluster of its
    // own and leaves the connections of other tests alone.
    PrivateCluster cluster;
    ASSERT_FALSE(cluster.Url().empty()) << "the private cluster did not start";
    auto db = OpenOrDie(cluster.Url());
    QueueMessages(*db, {{"X1", "x1@example.org"}});
    LoopbackSmtpRelay sink(1500ms); // each message answered 1.5 s after its end
    // Kept across the deliverer's rounds: it holds what was sent but could not be marked in the
    // database. The second round has to be given this same object, or the lost mark could not be
    // made up.
    DeliveryState first;
    std::thread deliverer([&] { DeliverOutbox(*db, RelayAt(sink), 10, first, T0); });
    // Half a second in, the message should be with the relay, whose answer comes 1.5 seconds after
    // its end. The restart is meant to fall into that wait: after the claim, before the mark.
    std::this_thread::sleep_for(500ms);
    // The result is only kept for now. A failed ASSERT here would leave the test while the thread
    // could still be joined, and destroying such a thread ends the whole program.
    bool restarted = cluster.Restart();
    deliverer.join();
    ASSERT_TRUE(restarted);
    auto other = OpenOrDie(cluster.Url());
    // A new session with no state of the first deliverer. All it can go by is the claim in the
    // database.
    EXPECT_EQ(DeliverOutbox(*other, RelayAt(sink), 10, T0 + 1min).sent, 0)
        << "another deliverer took the message the first one had sent";
    DeliverOutbox(*db, RelayAt(sink), 10, first, T0 + 2min);
    EXPECT_TRUE(first.unrecorded.empty());
    EXPECT_NE(Message(*other, 1).sent, "");
    // Counted at the relay itself, over the three rounds, so a second copy would be seen even if
    // the database showed nothing wrong.
    EXPECT_EQ(sink.Messages().size(), 1u);
}

} // namespace
} // namespace voxserver
