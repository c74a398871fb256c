#include <gtest/gtest.h>

#include <unistd.h>

#include "campaign/campaign_store.h"
#include "loopback_smtp_relay.h"
#include "mail/smtp_delivery.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "votes/vote_store.h"

namespace voxserver {
namespace {

TEST(Smtp, FormatsHeadersAndStuffsDots) {
    SmtpRelay relay;
    relay.from = "votes@narvel.example";
    MailMessage message{"jane.roe@senate.example", "Senator Jane Roe", "ann@example.org",
                        "Clean water\r\nBcc: evil@x.org", "Dear Senator,\n.hidden line\nBye\n"};
    std::string text = FormatMessage(relay, message);
    EXPECT_NE(text.find("From: Narvel <votes@narvel.example>\r\n"), std::string::npos);
    EXPECT_NE(text.find("To: Senator Jane Roe <jane.roe@senate.example>\r\n"), std::string::npos);
    EXPECT_NE(text.find("Reply-To: <ann@example.org>\r\n"), std::string::npos);
    EXPECT_NE(text.find("Subject: Clean water  Bcc: evil@x.org\r\n"), std::string::npos)
        << "no header can be injected";
    EXPECT_NE(text.find("\r\n\r\nDear Senator,\r\n..hidden line\r\nBye\r\n.\r\n"),
              std::string::npos)
        << text;
    message.subject = "Caf\xe9";
    EXPECT_NE(FormatMessage(relay, message).find("Subject: =?windows-1252?B?Q2Fm6Q==?="),
              std::string::npos);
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
    vote.recipients = {0};
    vote.comments = ".\r\nA line that is a dot above.";
    ASSERT_EQ(StoreVote(*db, campaign, campaign.items[0], vote, error), StoreOutcome::Stored);

    LoopbackSmtpRelay sink;
    SmtpRelay relay;
    relay.port = sink.Port();
    relay.from = "votes@narvel.example";
    DeliveryReport report = DeliverOutbox(*db, relay, 10);
    EXPECT_EQ(report.sent, 1);
    EXPECT_EQ(report.failed, 0);
    std::string transcript = sink.Transcript();
    EXPECT_NE(transcript.find("MAIL FROM:<votes@narvel.example>\r\n"), std::string::npos);
    EXPECT_NE(transcript.find("RCPT TO:<jane.roe@senate.example>\r\n"), std::string::npos);
    EXPECT_NE(transcript.find("Reply-To: <ann@example.org>"), std::string::npos);
    EXPECT_NE(transcript.find("\r\n..\r\nA line that is a dot above."), std::string::npos)
        << transcript;
    EXPECT_NE(transcript.find("QUIT\r\n"), std::string::npos);

    Statement sent(*db, "SELECT sent_at IS NOT NULL, attempts FROM outbox");
    ASSERT_TRUE(sent.Step());
    EXPECT_EQ(sent.Int(0), 1);
    EXPECT_EQ(DeliverOutbox(*db, relay, 10).sent, 0) << "a sent message is not sent again";
}

TEST(Smtp, AFailedDeliveryIsKeptForTheNextRound) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("v"));
    ASSERT_TRUE(db->Exec("INSERT INTO items (id, name, kind, code, title, body) "
                         "VALUES (1, 'a', 'action', 'a', 'T', '');"
                         "INSERT INTO votes (id, item_id, question_code, email, hon, first, last, "
                         "addr, apt, city, state, zip5, phone, vote, comments, source) VALUES "
                         "(1, 1, 'a', 'a@b.org', '', 'A', 'B', 'C', '', 'D', 'OH', '1', '', "
                         "'Yes', '', 'voxmain');"
                         "INSERT INTO outbox (vote_id, recipient_code, recipient_name, "
                         "recipient_address, reply_to, subject, body) VALUES "
                         "(1, 's', 'S', 's@x.org', 'a@b.org', 'T', 'B');"));
    // A port that was free a moment ago: nothing listens there.
    int closedPort = 0;
    close(BindLoopback(closedPort));
    SmtpRelay relay;
    relay.port = closedPort;
    relay.from = "votes@narvel.example";
    relay.timeoutSeconds = 2;
    DeliveryReport report = DeliverOutbox(*db, relay, 10);
    EXPECT_EQ(report.failed, 1);
    Statement row(*db, "SELECT sent_at IS NULL, attempts, last_error FROM outbox");
    ASSERT_TRUE(row.Step());
    EXPECT_EQ(row.Int(0), 1);
    EXPECT_EQ(row.Int(1), 1);
    EXPECT_FALSE(row.Text(2).empty());
}

} // namespace
} // namespace voxserver
