// The feed over HTTPS: the handshake, the server's certificate and protocol, and what the
// engine does when they fail, against the TLS front and the test's own server behind it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/exchange_engine.h"
#include "platform/command_ids.h"
#include "shell/pages.h"
#include "state/program_state.h"
#include "window/commands.h"
#include "exchange/exchange_fixture.h"
#include "support/feed_builder.h"
#include "support/responsiveness.h"
#include "support/window_driver.h"
#include "tls/tls_fixture.h"

namespace {

using Boxes = std::vector<std::string>;

class TlsExchange : public ExchangeFixture {
  protected:
    void SetUp() override {
        ExchangeFixture::SetUp();
        TrustTestServerAuthority();
        ASSERT_TRUE(SetFront("server"));
        RecordActivist(TestEmail, "VA", "22204");
        OpenWindow();
        StartServer();
    }
    static std::string Feed(int count) { return EncodeTestFeed(ActionsFeed(count)); }
    Boxes NewBoxes() {
        Boxes all = boxes.Texts();
        Boxes fresh(all.begin() + static_cast<long>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

  private:
    size_t seen_ = 0;
};

} // namespace

TEST_F(TlsExchange, AFeedComesOverHttpsWithTheSameRequest) {
    // The renewed certificate of the same authority is as good as the first, and so is one with
    // an ECDSA key.
    for (const char* certificate : {"server", "server-renewed", "server-ecdsa"}) {
        SCOPED_TRACE(certificate);
        ASSERT_TRUE(SetFront(certificate));
        slots.SlotCount = 0;
        size_t before = Server().RequestCount();
        ASSERT_TRUE(RefreshWithFeed(Feed(3)));
        EXPECT_EQ(slots.SlotCount, 3);
        ASSERT_EQ(Server().RequestCount(), before + 1);
        std::string request = Server().LastRequest();
        EXPECT_EQ(request.rfind("GET /cgi-bin/", 0), 0u) << request;
        EXPECT_NE(request.find("\r\nHost: localhost:18443\r\n"), std::string::npos) << request;
        EXPECT_EQ(NewBoxes(), Boxes{});
    }
}

TEST_F(TlsExchange, AServerThatCannotProveItselfGetsNoRequest) {
    const char* modes[] = {"wrong-host", "expired", "self-signed", "other-authority", "tls1"};
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(SetFront(mode));
        Server().Script(RespondOk(Feed(2)));
        ASSERT_TRUE(RefreshFromMenu());
        EXPECT_EQ(NewBoxes(), Boxes{SecureMessage});
        EXPECT_EQ(slots.SlotCount, 0);
        EXPECT_EQ(exchange.ExchangeKind, ExchangeIdle);
        // The front passes nothing on before a byte has been decrypted.
        EXPECT_EQ(Server().ConnectionCount(), 0u);
    }
    // The answers scripted above were there all along: the good server gets the next request.
    ASSERT_TRUE(SetFront("server"));
    ASSERT_TRUE(RefreshFromMenu());
    EXPECT_EQ(slots.SlotCount, 2);
    EXPECT_EQ(Server().RequestCount(), 1u);
}

TEST_F(TlsExchange, AnUnattendedRefreshRefusedByTheCertificateShowsNothing) {
    ASSERT_TRUE(SetFront("wrong-host"));
    Server().Script(RespondOk(Feed(2)));
    HideWindowToTray();
    tray.AutoRefresh = 1;
    SendCommand(command::CmdRefreshMenu);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(NewBoxes(), Boxes{});
    EXPECT_EQ(tray.AutoRefresh, 0);
    EXPECT_EQ(slots.SlotCount, 0);
    EXPECT_EQ(Server().ConnectionCount(), 0u);
}

TEST_F(TlsExchange, APlainHttpServerIsNeverSpokenToInTheClear) {
    ASSERT_TRUE(SetFront("plain"));
    // A plain server answers the first bytes with a feed; nothing of it may be applied.
    ServerAnswer answer = RespondOk(Feed(2));
    answer.AtFirstBytes = true;
    Server().Script(answer);
    ASSERT_TRUE(RefreshFromMenu());
    EXPECT_EQ(NewBoxes(), Boxes{SecureMessage});
    EXPECT_EQ(slots.SlotCount, 0);
    ASSERT_EQ(Server().RequestCount(), 1u);
    std::string sent = Server().LastRequest();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.substr(0, 2), std::string("\x16\x03", 2)); // a TLS handshake record
    EXPECT_EQ(sent.find("GET "), std::string::npos);
    EXPECT_EQ(sent.find(TestEmail), std::string::npos);
}

TEST_F(TlsExchange, AFloodOverTlsNeverFreezesTheWindow) {
    Server().Script(Flood(HttpResponse("HTTP/1.0 200 OK", Feed(2)), 'A'));
    SendCommand(command::CmdRefreshMenu);
    EXPECT_EQ(exchange.ExchangeKind, ExchangeFeed);
    ResponsivenessWatch watch(mainWindow.Window);
    ReadRounds rounds;
    ASSERT_TRUE(PumpCountingReads(rounds, 2 * FloodLimitMs));
    PumpMessages(300);
    watch.Stop();
    EXPECT_EQ(watch.Unanswered(), 0u) << "longest answer " << watch.LongestMs() << " ms";
    EXPECT_GT(watch.Answered(), 0u);
    // One message decrypts at most one share of 8 KiB and the record it completes (16 KiB).
    EXPECT_LE(rounds.Largest, 24576u);
    EXPECT_GE(rounds.Count, 1u);
    ASSERT_TRUE(PumpUntil([&] { return Server().FloodsStoppedByTheProgram() == 1; }, 5000))
        << "the connection was not closed";
    EXPECT_EQ(slots.SlotCount, 2); // the feed's first 4,999 bytes were applied
}

TEST_F(TlsExchange, TheSiteIsLinkedOverHttps) {
    EXPECT_STREQ(MainIndexAddress.data(), "https://localhost:18443/main_index.php");
}
