/*
 * Tests the way from a waiting outbox row to an SMTP relay: formatting the message, parsing the
 * relay's address and credentials, and delivering over plain or TLS connections. Delivery tests
 * put a row in a fresh database, start a loopback relay with a chosen behaviour, call
 * DeliverOutbox, then compare three views: the returned report, what the relay saw, and the row's
 * own state. A failed delivery must leave the row waiting with its attempt counted and a reason
 * stored.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>

#include "base/tool_run.h"
#include "campaign/campaign_store.h"
#include "loopback_smtp_relay.h"
#include "mail/mail_message.h"
#include "mail/smtp_delivery.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "votes/vote_store.h"

namespace voxserver {
namespace {

// One waiting message, to s@x.org.
void QueueOneMessage(Database& db) {
    // The vote refers to item 1 and the outbox row to vote 1, so the rows go in that order. The
    // ids of item and vote are fixed, so call this once on a fresh database. ASSERT_TRUE returns
    // from this helper alone; the calling test goes on.
    ASSERT_TRUE(db.Exec("INSERT INTO items (id, name, kind, code, title, body) "
                        "VALUES (1, 'a', 'action', 'a', 'T', '');"
                        "INSERT INTO votes (id, item_id, question_code, email, hon, first, last, "
                        "addr, apt, city, state, zip5, phone, vote, comments, source) VALUES "
                        "(1, 1, 'a', 'a@b.org', '', 'A', 'B', 'C', '', 'D', 'OH', '1', '', "
                        "'Yes', '', 'voxmain');"
                        "INSERT INTO outbox (vote_id, recipient_code, recipient_name, "
                        "recipient_address, reply_to, subject, body) VALUES "
                        "(1, 's', 'S', 's@x.org', 'a@b.org', 'T', 'B');"));
}

// What a delivery leaves behind in an outbox row; waiting means that sent_at is still null.
struct OutboxState {
    bool waiting;
    int64_t attempts;
    std::string lastError;
};

OutboxState OnlyMessage(Database& db) {
    // The query has no WHERE or ORDER BY and one Step is taken, so the outbox must hold exactly
    // one row for the answer to mean anything. EXPECT is used since ASSERT cannot return from a
    // function with a result.
    Statement row(db, "SELECT sent_at IS NULL, attempts, last_error FROM outbox");
    EXPECT_TRUE(row.Step());
    return {row.Int(0) == 1, row.Int(1), row.Text(2)};
}

// The tests' authority and its certificates (scripts/test-certs), made once per build tree.
struct TestCertificates {
    // Initialised before the constructor's body runs, which passes it to the script as the place
    // for the files.
    std::string folder = VOX_TEST_CERTS_DIR;
    std::string Authority() const { return folder + "/ca.pem"; }
    std::string Pem(const char* name) const { return folder + "/" + name + ".pem"; }
    std::string Key(const char* name) const { return folder + "/" + name + ".key"; }
    TestCertificates() {
        // A failed script is reported with its output, but the object is still built, so later TLS
        // failures in the same test may stem from this one.
        ToolResult made = RunTool({VOX_TEST_CERTS_SCRIPT, folder});
        EXPECT_EQ(made.exitCode, 0) << made.output;
    }
};

// A relay that offers STARTTLS with the certificate called name and AUTH with mechanism.
RelayBehaviour TlsAndAuth(const TestCertificates& certificates, const char* name,
                          const char* mechanism) {
    RelayBehaviour behaviour;
    behaviour.certificateFile = certificates.Pem(name);
    behaviour.keyFile = certificates.Key(name);
    behaviour.authMechanism = mechanism;
    behaviour.user = "narvel";
    // The password the relay accepts. Tests hand TlsClient the same words to log in, or "wrong
    // horse" to be refused.
    behaviour.password = "right horse";
    return behaviour;
}

// The client of such a relay, as for a relay not on loopback.
SmtpRelay TlsClient(const TestCertificates& certificates, int port, const char* password);

// A client without TLS or login demands of its own. The host stays at SmtpRelay's default, and the
// five seconds keep a stuck test short; tests that expect a timeout lower them.
SmtpRelay RelayAt(int port) {
    SmtpRelay relay;
    relay.port = port;
    relay.from = "votes@narvel.example";
    relay.timeoutSeconds = 5;
    return relay;
}

SmtpRelay TlsClient(const TestCertificates& certificates, int port, const char* password) {
    SmtpRelay relay = RelayAt(port);
    // Set by hand because the relay here is on loopback, where ParseRelay would leave it false.
    // With it, delivery has to fail when TLS cannot be set up, which the test of bad certificates
    // relies on.
    relay.requireTls = true;
    relay.caFile = certificates.Authority();
    relay.user = "narvel";
    relay.password = password;
    return relay;
}

TEST(Smtp, FormatsHeadersAndKeepsTheBodysLines) {
    // The subject carries a line break followed by what would be a Bcc header. Each of the two
    // characters CR and LF becomes a space, so "Clean water\r\nBcc:" turns into "Clean water
    // Bcc:" on one line.
    MailMessage message{"jane.roe@senate.example", "Senator Jane Roe", "ann@example.org",
                        "Clean water\r\nBcc: evil@x.org", "Dear Senator,\n.hidden line\r\nBye\n",
                        "<7.abc@narvel.example>"};
    std::string text = FormatMessage("votes@narvel.example", message);
    EXPECT_NE(text.find("From: Narvel <votes@narvel.example>\r\n"), std::string::npos);
    EXPECT_NE(text.find("To: Senator Jane Roe <jane.roe@senate.example>\r\n"), std::string::npos);
    EXPECT_NE(text.find("Reply-To: <ann@example.org>\r\n"), std::string::npos);
    EXPECT_NE(text.find("Message-ID: <7.abc@narvel.example>\r\n"), std::string::npos);
    EXPECT_NE(text.find("Subject: Clean water  Bcc: evil@x.org\r\n"), std::string::npos)
        << "no header can be injected";
    // Bare \n becomes \r\n while an existing \r\n stays single. The leading dot is not doubled
    // here; that happens when the message is sent, as the delivery test shows.
    EXPECT_TRUE(text.ends_with("\r\n\r\nDear Senator,\r\n.hidden line\r\nBye\r\n")) << text;
    // Byte E9 is outside ASCII, so the subject becomes an encoded word: the bytes 43 61 66 E9 are
    // Q2Fm6Q== in base64. An unusable reply address drops the whole header rather than the
    // message.
    message.subject = "Caf\xe9";
    message.replyTo = "not an address";
    text = FormatMessage("votes@narvel.example", message);
    EXPECT_NE(text.find("Subject: =?windows-1252?B?Q2Fm6Q==?="), std::string::npos);
    EXPECT_EQ(text.find("Reply-To"), std::string::npos);
}

TEST(Smtp, ReadsTheRelaysAddress) {
    struct Case {
        const char* text;
        const char* host;
        int port;
        bool implicitTls, requireTls;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", 25, false, false},
        {"127.0.0.1:2525", "127.0.0.1", 2525, false, false},
        {"127.9.8.7:25", "127.9.8.7", 25, false, false},
        {"localhost:587", "localhost", 587, false, false},
        {"[::1]:2525", "::1", 2525, false, false},
        {"smtp://mail.narvel.example:587", "mail.narvel.example", 587, false, true},
        {"mail.narvel.example", "mail.narvel.example", 25, false, true},
        {"smtps://mail.narvel.example", "mail.narvel.example", 465, true, true},
        {"smtps://127.0.0.1:4650", "127.0.0.1", 4650, true, false},
        {"10.0.0.5:25", "10.0.0.5", 25, false, true},
        {"128.0.0.1:25", "128.0.0.1", 25, false, true},
        {"localhost.narvel.example", "localhost.narvel.example", 25, false, true},
        {"[2001:db8::1]:25", "2001:db8::1", 25, false, true},
    };
    for (const Case& c : cases) {
        SmtpRelay relay;
        std::string error;
        ASSERT_TRUE(ParseRelay(c.text, relay, error)) << c.text << ": " << error;
        EXPECT_EQ(relay.host, c.host) << c.text;
        EXPECT_EQ(relay.port, c.port) << c.text;
        EXPECT_EQ(relay.implicitTls, c.implicitTls) << c.text;
        EXPECT_EQ(relay.requireTls, c.requireTls) << c.text;
    }
    // Ports must be whole numbers from 1 to 65535, so 0, 65536 and 25x all fail. Each refusal must
    // also fill in error, which is fresh in every round so that an older text cannot satisfy the
    // check.
    for (const char* bad : {"", ":25", "mail.example:", "mail.example:abc", "mail.example:0",
                            "mail.example:65536", "mail.example:25x", "http://mail.example", "[::1",
                            "[::1]x", "user@mail.example", "mail.example/x"}) {
        SmtpRelay relay;
        std::string error;
        EXPECT_FALSE(ParseRelay(bad, relay, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(Smtp, ReadsTheRelaysPasswordFromAFileOrTheEnvironment) {
    TempFolder folder;
    // Just the first line counts as the password, without its line break.
    std::ofstream(folder.File("password")) << "s3cret word\nsecond line\n";
    SmtpRelay relay;
    std::string error;
    // A value inherited from the shell running the tests could otherwise take part in the cases
    // below.
    unsetenv("VOX_SMTP_PASSWORD");
    ASSERT_TRUE(LoadRelayCredentials("votes", folder.File("password"), relay, error)) << error;
    EXPECT_EQ(relay.user, "votes");
    EXPECT_EQ(relay.password, "s3cret word");

    setenv("VOX_SMTP_PASSWORD", "from the environment", 1);
    // Relay is reset before each successful load, so a password left by the previous case cannot
    // pass for one just read.
    relay = SmtpRelay{};
    ASSERT_TRUE(LoadRelayCredentials("votes", "", relay, error)) << error;
    EXPECT_EQ(relay.password, "from the environment");
    relay = SmtpRelay{};
    ASSERT_TRUE(LoadRelayCredentials("votes", folder.File("password"), relay, error));
    EXPECT_EQ(relay.password, "s3cret word") << "the file named wins";
    relay = SmtpRelay{};
    // The environment variable is still set here: without a user it is ignored and is no error,
    // unlike a password file without a user, which is refused at the end.
    ASSERT_TRUE(LoadRelayCredentials("", "", relay, error));
    EXPECT_EQ(relay.user, "");
    EXPECT_EQ(relay.password, "") << "no AUTH without a user";
    // The next case needs a user with no password from either source, and the variable would also
    // outlive this test in the process.
    unsetenv("VOX_SMTP_PASSWORD");

    EXPECT_FALSE(LoadRelayCredentials("votes", "", relay, error));
    EXPECT_EQ(error, "--smtp-user needs a password: --smtp-password-file FILE or "
                     "VOX_SMTP_PASSWORD in the environment");
    EXPECT_FALSE(LoadRelayCredentials("votes", folder.File("absent"), relay, error));
    EXPECT_EQ(error, "cannot read the relay's password from " + folder.File("absent"));
    // The file can be read but its first line is empty, which counts as no password.
    std::ofstream(folder.File("empty")) << "\n";
    EXPECT_FALSE(LoadRelayCredentials("votes", folder.File("empty"), relay, error));
    EXPECT_FALSE(LoadRelayCredentials("", folder.File("password"), relay, error));
    EXPECT_EQ(error, "--smtp-password-file needs --smtp-user");
}

TEST(Smtp, DeliversTheOutboxToTheRelayOnce) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("v"));
    std::string error;
    ASSERT_TRUE(PublishCampaign(*db, DemoCampaign(), error)) << error;
    Campaign campaign;
    ASSERT_TRUE(LoadCampaign(*db, campaign, error));
    VoteSubmission vote = SampleSubmission();
    vote.offered = campaign.items[0].item.recipients;
    // One recipient makes one outbox row, which the report's count of 1 and OnlyMessage both
    // depend on.
    vote.recipients = {0};
    // A line holding a single dot ends a message in SMTP, so the sender doubles each leading dot:
    // "." travels as ".." and ".hidden" as "..hidden". Sent as it stands, this comment would cut
    // the message off at its first line.
    vote.comments = ".\r\nA line that is a dot above.\r\n.hidden";
    ASSERT_EQ(StoreVote(*db, campaign, campaign.items[0], vote, error), StoreOutcome::Stored);

    LoopbackSmtpRelay sink;
    SmtpRelay relay = RelayAt(sink.Port());
    DeliveryReport report = DeliverOutbox(*db, relay, 10);
    EXPECT_EQ(report.sent, 1);
    EXPECT_EQ(report.failed, 0);
    std::string transcript = sink.Transcript();
    EXPECT_NE(transcript.find("MAIL FROM:<votes@narvel.example>"), std::string::npos);
    EXPECT_NE(transcript.find("RCPT TO:<jane.roe@senate.example>\r\n"), std::string::npos);
    EXPECT_NE(transcript.find("Reply-To: <ann@example.org>"), std::string::npos);
    EXPECT_NE(transcript.find("\r\n..\r\nA line that is a dot above.\r\n..hidden"),
              std::string::npos)
        << transcript;
    // The undoubled dot ends the message, and QUIT follows it directly as this was the one message
    // to send.
    EXPECT_NE(transcript.find("\r\n.\r\nQUIT\r\n"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("STARTTLS"), std::string::npos) << "a loopback relay offers none";

    OutboxState state = OnlyMessage(*db);
    EXPECT_FALSE(state.waiting);
    EXPECT_EQ(state.attempts, 1);
    // The row now has sent_at set, so a second round finds nothing waiting, even though the relay
    // is still listening.
    EXPECT_EQ(DeliverOutbox(*db, relay, 10).sent, 0) << "a sent message is not sent again";
}

TEST(Smtp, AFailedDeliveryIsKeptForTheNextRound) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("v"));
    QueueOneMessage(*db);
    // A port that was free a moment ago: nothing listens there.
    int closedPort = 0;
    // BindLoopback stores the chosen port in closedPort and returns the descriptor. Closing it
    // frees the port, so a connection there is refused.
    close(BindLoopback(closedPort));
    SmtpRelay relay = RelayAt(closedPort);
    relay.timeoutSeconds = 2;
    DeliveryReport report = DeliverOutbox(*db, relay, 10);
    EXPECT_EQ(report.failed, 1);
    OutboxState state = OnlyMessage(*db);
    // The attempt is counted and the reason kept, but sent_at stays null, which is what lets a
    // later round pick the message up.
    EXPECT_TRUE(state.waiting);
    EXPECT_EQ(state.attempts, 1);
    EXPECT_FALSE(state.lastError.empty());
}

// Through STARTTLS, then AUTH; a wrong password leaves the message waiting, and says why.
TEST(Smtp, LogsInToTheRelayInsideStartTls) {
    TempFolder folder;
    TestCertificates certificates;
    struct Case {
        const char* mechanism;
        const char* password;
        bool sent;
        const char* description;
    } cases[] = {
        {"PLAIN", "right horse", true, "1 sent, 0 failed"},
        {"LOGIN", "right horse", true, "1 sent, 0 failed"},
        {"PLAIN", "wrong horse", false,
         "0 sent, 1 failed (message 1: AUTH refused: 535 5.7.8 credentials refused)"},
        {"LOGIN", "wrong horse", false,
         "0 sent, 1 failed (message 1: AUTH refused: 535 5.7.8 credentials refused)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mechanism) + " " + c.password);
        // Each case gets its own file, v0 to v3, because QueueOneMessage inserts fixed ids and the
        // expected text names message 1.
        auto db = OpenOrDie(folder.Db("v" + std::to_string(n++)));
        QueueOneMessage(*db);
        LoopbackSmtpRelay sink(TlsAndAuth(certificates, "server", c.mechanism));
        DeliveryReport report =
            DeliverOutbox(*db, TlsClient(certificates, sink.Port(), c.password), 10);
        // The relay's own reply, 535 and its words, must reach the report unchanged, so an
        // operator can read the cause there.
        EXPECT_EQ(DescribeDelivery(report), c.description);
        EXPECT_EQ(sink.LoginsAccepted(), c.sent ? 1 : 0);
        EXPECT_EQ(sink.LoginsRefused(), c.sent ? 0 : 1);
        std::vector<std::string> delivered;
        if (c.sent) {
            delivered.push_back("RCPT TO:<s@x.org> Reply-To: <a@b.org>");
        }
        EXPECT_EQ(sink.Messages(), delivered);
        std::string transcript = sink.Transcript();
        // The relay writes this mark into its transcript when the handshake is done, so positions
        // before and after it tell plain commands from encrypted ones.
        size_t tls = transcript.find("[TLS begins]");
        ASSERT_NE(tls, std::string::npos) << transcript;
        EXPECT_GT(transcript.find("AUTH " + std::string(c.mechanism)), tls)
            << "the credentials go inside TLS only";
        OutboxState state = OnlyMessage(*db);
        EXPECT_EQ(state.waiting, !c.sent);
        EXPECT_EQ(state.attempts, 1);
        EXPECT_EQ(state.lastError, c.sent ? "" : "AUTH refused: 535 5.7.8 credentials refused")
            << "no credential, even encoded, is kept";
    }
}

// A relay that must speak TLS is refused before anything is sent when it cannot.
TEST(Smtp, NoMailGoesToARelayWithoutTrustedTls) {
    TempFolder folder;
    TestCertificates certificates;
    // Every case uses the right password, so the login cannot be the cause of failure; just the
    // TLS offer or its certificate differs.
    struct Case {
        const char* name;
        const char* certificate; // nullptr: no STARTTLS offered
    } cases[] = {
        {"no STARTTLS offered", nullptr},
        {"a certificate of an authority not trusted", "other-authority"},
        {"a certificate for another host", "wrong-host"},
        {"an expired certificate", "expired"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = OpenOrDie(folder.Db("v" + std::to_string(n++)));
        QueueOneMessage(*db);
        // Without a certificate name, "server" is a placeholder that keeps TlsAndAuth usable; its
        // file is cleared below, so the relay offers no STARTTLS.
        RelayBehaviour behaviour =
            TlsAndAuth(certificates, c.certificate ? c.certificate : "server", "PLAIN");
        if (!c.certificate) {
            behaviour.certificateFile.clear();
        }
        LoopbackSmtpRelay sink(behaviour);
        DeliveryReport report =
            DeliverOutbox(*db, TlsClient(certificates, sink.Port(), "right horse"), 10);
        EXPECT_EQ(report.failed, 1);
        std::string transcript = sink.Transcript();
        // The client must give up before both login and sender, so neither the password nor the
        // message's addresses reach such a relay.
        EXPECT_EQ(transcript.find("AUTH"), std::string::npos) << transcript;
        EXPECT_EQ(transcript.find("MAIL FROM"), std::string::npos) << transcript;
        EXPECT_TRUE(OnlyMessage(*db).waiting);
    }
}

TEST(Smtp, ASilentRelayTimesOutAndTheMessageWaits) {
    using Silence = RelayBehaviour::Silence;
    // The two silences lie at opposite ends of a session: no greeting at all, and no reply once
    // the message was handed over. In the second the relay may hold the message, yet without its
    // final reply the row must count as unsent.
    for (Silence silence : {Silence::BeforeGreeting, Silence::AfterMessage}) {
        SCOPED_TRACE(silence == Silence::BeforeGreeting ? "before greeting" : "after message");
        // Made inside the loop, so each round has its own database and exactly one queued row.
        TempFolder folder;
        auto db = OpenOrDie(folder.Db("v"));
        QueueOneMessage(*db);
        RelayBehaviour behaviour;
        behaviour.silence = silence;
        LoopbackSmtpRelay sink(behaviour);
        SmtpRelay relay = RelayAt(sink.Port());
        relay.timeoutSeconds = 1;
        auto start = std::chrono::steady_clock::now();
        DeliveryReport report = DeliverOutbox(*db, relay, 10);
        // Far above the one-second timeout to allow for a slow machine, yet low enough to catch a
        // client that waits on without limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        EXPECT_EQ(report.failed, 1);
        OutboxState state = OnlyMessage(*db);
        EXPECT_TRUE(state.waiting) << "no final reply: not sent";
        // The 1 is the timeoutSeconds set above; what follows the bracket is left open.
        EXPECT_TRUE(state.lastError.starts_with("no reply within 1 s (")) << state.lastError;
    }
}

} // namespace
} // namespace voxserver
