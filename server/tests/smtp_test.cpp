#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "campaign_store.h"
#include "smtp_delivery.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "vote_store.h"

namespace voxserver {
namespace {

// A one-connection SMTP sink on a free loopback port: accepts what it is sent and keeps it.
class SmtpSink {
  public:
    SmtpSink() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        listen(listener_, 4);
        thread_ = std::thread([this] { Serve(); });
    }
    ~SmtpSink() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    int Port() const { return port_; }
    // Everything the client sent, once the session has ended.
    std::string Transcript() {
        thread_.join();
        thread_ = std::thread([] {});
        return transcript_;
    }

  private:
    void Serve() {
        int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) {
            return;
        }
        auto say = [fd](const char* line) { send(fd, line, strlen(line), MSG_NOSIGNAL); };
        say("220 sink ready\r\n");
        std::string pending;
        bool inData = false;
        char chunk[512];
        ssize_t n;
        while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) {
            transcript_.append(chunk, static_cast<size_t>(n));
            pending.append(chunk, static_cast<size_t>(n));
            size_t end;
            while ((end = pending.find("\r\n")) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                if (inData) {
                    if (line == ".") {
                        inData = false;
                        say("250 queued\r\n");
                    }
                } else if (line == "DATA") {
                    inData = true;
                    say("354 go on\r\n");
                } else if (line == "QUIT") {
                    say("221 bye\r\n");
                    close(fd);
                    return;
                } else {
                    say("250 ok\r\n");
                }
            }
        }
        close(fd);
    }
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string transcript_;
};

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

    SmtpSink sink;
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
    int closedPort;
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        closedPort = ntohs(address.sin_port);
        close(fd);
    }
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
