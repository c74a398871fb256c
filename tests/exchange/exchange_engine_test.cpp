// The exchange engine over real loopback sockets: busy tests, status test, framing, socket
// failures, reset, and the rules of the unattended refresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "exchange/exchange_engine.h"
#include "platform/command_ids.h"
#include "state/program_state.h"
#include "window/commands.h"
#include "exchange/exchange_fixture.h"
#include "support/expected_messages.h"
#include "support/feed_builder.h"
#include "support/responsiveness.h"
#include "support/window_driver.h"

namespace {

class Engine : public ExchangeFixture {
  protected:
    void Open(bool listening = true) {
        RecordActivist(TestEmail, "VA", "22204");
        OpenWindow();
        if (listening)
            StartServer();
    }
    static std::string Feed(int count) { return EncodeTestFeed(ActionsFeed(count)); }
    // Starts an exchange of that kind with a request of its own, as the vote and the update do.
    static void StartOwnExchange(int32_t kind, const char* request) {
        ASSERT_TRUE(ExchangePrelude(kind));
        ReleaseExchangeBuffers();
        ASSERT_TRUE(exchange.RequestBuffer.Allocate(strlen(request) + 1));
        memcpy(exchange.RequestBuffer.data(), request, strlen(request));
        exchange.ReceivedLength = 0;
        StartExchange(kind, ResponseCapacity);
        ASSERT_EQ(exchange.ExchangeKind, kind);
    }
    // The comments box the status texts go into; made here when no action page is on screen.
    static HWND CommentsBox() {
        if (HWND box = Child(control::CommentsBox))
            return box;
        return CreateWindowExA(0, "edit", "", WS_CHILD | ES_MULTILINE, 0, 0, 10, 10,
                               mainWindow.Window, reinterpret_cast<HMENU>(control::CommentsBox),
                               nullptr, nullptr);
    }
    static void PostSocketEvent(int event, int error) {
        PostMessageA(mainWindow.Window, SocketEventMessage, exchange.Socket.get(),
                     WSAMAKESELECTREPLY(event, error));
    }
    // Pumps until the server has the request of the exchange under way.
    bool WaitForRequests(size_t count) {
        return PumpUntil([&] { return Server().RequestCount() >= count; }, 10000);
    }
};

} // namespace

TEST_F(Engine, BusyMessageNamesTheExchangeUnderWayWhichCompletes) {
    Open();
    struct Case {
        int32_t Kind;
        const char* Busy;
    };
    const Case cases[] = {{ExchangeFeed, expected::BusyFeed},
                          {ExchangeSubmit, expected::BusyVote},
                          {ExchangeUpdate, expected::BusyUpdate}};
    size_t requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        boxes.Clear();
        ServerAnswer held = RespondOk(c.Kind == ExchangeFeed ? Feed(2) : "");
        held.HoldBeforeClose = true;
        Server().Script(held);
        if (c.Kind == ExchangeFeed)
            SendCommand(command::CmdRefreshMenu);
        else
            StartOwnExchange(c.Kind, "GET /own HTTP/1.0\r\n\r\n");
        ++requests;
        ASSERT_TRUE(PumpUntil([&] { return Server().Holding(); }, 10000));

        SendCommand(command::CmdRefreshMenu);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.LastText(), c.Busy);
        EXPECT_EQ(boxes.Boxes()[0].Caption, "Voxtally Message");
        EXPECT_EQ(exchange.ExchangeKind, c.Kind); // untouched

        Server().ReleaseHeld();
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(Server().RequestCount(), requests); // the busy refresh sent nothing
    }
    EXPECT_EQ(slots.SlotCount, 2); // the feed under way was applied
}

TEST_F(Engine, StatusAbove399IsRefusedWithTheServerStatusMessage) {
    Open();
    for (const char* status : {"404 Not Found", "500 Internal Server Error", "4 X", "3990 X"}) {
        SCOPED_TRACE(status);
        boxes.Clear();
        ASSERT_TRUE(RefreshWith(Respond(HttpResponse(std::string("HTTP/1.0 ") + status, Feed(6)))));
        ASSERT_EQ(boxes.Count(), 1u);
        std::string token(status, static_cast<size_t>(strchr(status, ' ') - status));
        EXPECT_EQ(boxes.LastText(), expected::ServerStatus(token.c_str()));
        EXPECT_EQ(slots.SlotCount, 0); // nothing applied
        EXPECT_EQ(ItemLabel(0), "Action Page 0");
    }
}

TEST_F(Engine, StatusUpTo399Passes) {
    Open();
    for (const char* status : {"HTTP/1.0 200 OK", "HTTP/1.1 399 Whatever", "HTTP/1.0 302 Found"}) {
        SCOPED_TRACE(status);
        slots.SlotCount = 0;
        ASSERT_TRUE(RefreshWith(Respond(HttpResponse(status, Feed(3)))));
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(slots.SlotCount, 3);
    }
}

TEST_F(Engine, AutomaticRefreshShowsNoServerStatus) {
    Open();
    HideWindowToTray();
    Server().Script(Respond(HttpResponse("HTTP/1.0 500 Oops", Feed(2))));
    SendMessageA(mainWindow.Window, WM_TIMER, timer::TimerRefresh, 0);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Server().RequestCount(), 1u);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(tray.AutoRefresh, 0);
    EXPECT_EQ(slots.SlotCount, 0);
}

TEST_F(Engine, ResponseInPiecesIsCollectedWhole) {
    Open();
    std::string header = "HTTP/1.0 200 OK\r\n\r\n";
    std::string body = Feed(1);
    body.resize(300 - header.size(), 'z'); // the feed, then filler up to 300 bytes
    std::string response = header + body;
    ASSERT_EQ(response.size(), 300u);
    ServerAnswer pieces = RespondInPieces(response, {128, 128, 44}, 150);
    pieces.HoldBeforeClose = true;
    Server().Script(pieces);
    SendCommand(command::CmdRefreshMenu);
    ASSERT_TRUE(PumpUntil([] { return exchange.ReceivedLength == 300; }, 10000));
    ASSERT_TRUE(PumpUntil([&] { return Server().Holding(); }, 10000));
    PumpMessages(100);
    EXPECT_EQ(exchange.ReceivedLength, 300u);
    ASSERT_GE(exchange.ResponseBuffer.size(), 301u);
    EXPECT_EQ(std::string(exchange.ResponseBuffer.data(), 300), response);
    EXPECT_EQ(exchange.ResponseBuffer.data()[300], '\0');
    Server().ReleaseHeld();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(slots.SlotCount, 1);
    EXPECT_EQ(exchange.HeaderLength, static_cast<int32_t>(header.size()));
}

TEST_F(Engine, ResponseBeyondTheBufferCompletesWithWhatFits) {
    Open();
    std::string response = HttpResponse("HTTP/1.0 200 OK", Feed(2));
    response.resize(7000, 'x');
    ServerAnswer large = Respond(response);
    large.HoldBeforeClose = true;
    Server().Script(large);
    SendCommand(command::CmdRefreshMenu);
    // Complete once the buffer is full, without waiting for the server's close.
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Server().Holding());
    EXPECT_EQ(exchange.ReceivedLength, 4999u);
    EXPECT_EQ(slots.SlotCount, 2);
    EXPECT_EQ(boxes.Count(), 0u);
    Server().ReleaseHeld();
}

// A sender that never stops: the window keeps answering, and the exchange ends by itself with
// what fits, closing the connection. However fast the data comes, one socket message reads at
// most 64 pieces of 128 bytes, so the message loop runs between rounds.
TEST_F(Engine, AFloodNeverFreezesTheWindow) {
    Open();
    struct Case {
        int32_t Kind;
        std::string Start; // what the flood begins with
        uint32_t UpdateSize;
        size_t Rounds; // at least, of 8,192 bytes at most
    };
    const Case cases[] = {
        {ExchangeFeed, HttpResponse("HTTP/1.0 200 OK", Feed(2)), 0, 1},
        {ExchangeUpdate, "HTTP/1.0 200 OK\r\n\r\n", 2000000, 245},
    };
    size_t floods = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        Server().Script(Flood(c.Start, 'A'));
        if (c.Kind == ExchangeFeed) {
            SendCommand(command::CmdRefreshMenu);
        } else {
            feed.UpdateSize = c.UpdateSize;
            SendCommand(command::CmdDownloadUpdate);
        }
        EXPECT_EQ(exchange.ExchangeKind, c.Kind);
        // From the connection request on: the command's prelude (the connection test) blocks
        // the thread by design, the flood comes through the socket's events.
        ResponsivenessWatch watch(mainWindow.Window);
        ReadRounds rounds;
        // The flood itself stops at FloodLimitMs; whether the program ended it is asked below.
        ASSERT_TRUE(PumpCountingReads(rounds, 2 * FloodLimitMs));
        PumpMessages(300); // the watch keeps asking a little longer
        watch.Stop();
        EXPECT_EQ(watch.Unanswered(), 0u) << "longest answer " << watch.LongestMs() << " ms";
        EXPECT_GT(watch.Answered(), 0u);
        EXPECT_LE(rounds.Largest, 8192u);
        EXPECT_GE(rounds.Count, c.Rounds);
        ASSERT_TRUE(
            PumpUntil([&] { return Server().FloodsStoppedByTheProgram() == floods + 1; }, 5000))
            << "the connection was not closed";
        ++floods;
    }
    EXPECT_EQ(slots.SlotCount, 2); // the feed's first 4,999 bytes were applied
}

TEST_F(Engine, ResponseWithoutHeaderEndIsBodyFromItsFirstByte) {
    Open();
    ASSERT_TRUE(RefreshWith(Respond("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n" + Feed(2))));
    EXPECT_EQ(exchange.HeaderLength, 0);
    EXPECT_EQ(slots.SlotCount, 0); // routed by its first byte, 'H': nothing applied
    EXPECT_EQ(boxes.Count(), 0u);
}

// Wine reports a peer's hard close (linger 0) as an ordinary close, FD_CLOSE with error 0, so
// the reset and the abort that Windows reports are delivered as the real event message, after a
// part of a feed has arrived.
TEST_F(Engine, ResetAndAbortEndTheExchangeSilently) {
    Open();
    for (int error : {WSAECONNRESET, WSAECONNABORTED}) {
        SCOPED_TRACE(error);
        ServerAnswer part = Respond(HttpResponse("HTTP/1.0 200 OK", Feed(2).substr(0, 40)));
        part.HoldBeforeClose = true;
        Server().Script(part);
        SendCommand(command::CmdRefreshMenu);
        ASSERT_TRUE(PumpUntil([&] { return Server().Holding(); }, 10000));
        ASSERT_TRUE(PumpUntil([] { return exchange.ReceivedLength > 40; }, 10000));
        PostSocketEvent(FD_CLOSE, error);
        ASSERT_TRUE(WaitIdle());
        Server().ReleaseHeld();
        PumpMessages(200); // the real close of a socket already closed changes nothing
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(slots.SlotCount, 0); // nothing applied
        EXPECT_EQ(exchange.Socket.get(), INVALID_SOCKET);
        EXPECT_FALSE(exchange.ResponseBuffer);
        EXPECT_EQ(tray.AutoRefresh, 0);
    }
}

TEST_F(Engine, OtherCloseAndReadErrorsGoIntoTheCommentsBox) {
    Open();
    struct Case {
        int Event;
        const char* Text;
    };
    for (Case c : {Case{FD_READ, "Read Error"}, Case{FD_CLOSE, "Close Error"}}) {
        SCOPED_TRACE(c.Text);
        Server().Script(NeverAnswer());
        SendCommand(command::CmdRefreshMenu);
        ASSERT_TRUE(PumpUntil([] { return exchange.ExchangeKind == ExchangeFeed; }, 1000));
        HWND comments = CommentsBox();
        SetWindowTextA(comments, "typed");
        PostSocketEvent(c.Event, WSAENETDOWN);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(WindowText(comments), c.Text);
        EXPECT_EQ(boxes.Count(), 0u);
        SendCommand(command::CmdResetConnection);
    }
}

TEST_F(Engine, ConnectErrorShowsTheConnectMessage) {
    Open();
    Server().Script(NeverAnswer());
    SendCommand(command::CmdRefreshMenu);
    ASSERT_EQ(exchange.ExchangeKind, ExchangeFeed);
    // Delivered before the real connect completes; the real event then finds the socket gone.
    SendMessageA(mainWindow.Window, SocketEventMessage, exchange.Socket.get(),
                 WSAMAKESELECTREPLY(FD_CONNECT, WSAECONNREFUSED));
    EXPECT_EQ(exchange.ExchangeKind, ExchangeIdle);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), expected::Connect);
    PumpMessages(300);
    EXPECT_EQ(Server().RequestCount(), 0u);
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(Engine, ConnectErrorOfAnUnattendedRefreshIsSilent) {
    Open();
    HideWindowToTray();
    Server().Script(NeverAnswer());
    SendMessageA(mainWindow.Window, WM_TIMER, timer::TimerRefresh, 0);
    ASSERT_EQ(exchange.ExchangeKind, ExchangeFeed);
    ASSERT_EQ(tray.AutoRefresh, 1);
    SendMessageA(mainWindow.Window, SocketEventMessage, exchange.Socket.get(),
                 WSAMAKESELECTREPLY(FD_CONNECT, WSAECONNREFUSED));
    EXPECT_EQ(exchange.ExchangeKind, ExchangeIdle);
    EXPECT_EQ(tray.AutoRefresh, 0);
    PumpMessages(300);
    EXPECT_EQ(boxes.Count(), 0u);
}

// A reply is routed by its first byte before its exchange's kind: a feed answering a vote is
// applied as a feed.
TEST_F(Engine, AVoteAnsweredByAFeedAppliesTheFeed) {
    Open();
    Server().Script(RespondOk(Feed(2)));
    StartOwnExchange(ExchangeSubmit, "POST /own HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(slots.SlotCount, 2);
    EXPECT_EQ(ItemLabel(1), "2: Title 1");
    EXPECT_NE(pages.InfoKind, InfoThanks);
    EXPECT_EQ(boxes.Count(), 0u);
}

// A read error ends the exchange but leaves its socket open: the close that follows is still
// processed with no exchange under way, so a feed body is applied and a vote's reply is not.
TEST_F(Engine, AfterAReadErrorOnlyAFeedBodyIsApplied) {
    Open();
    struct Case {
        int32_t Kind;
        std::string Body;
        int SlotCount;
    };
    const Case cases[] = {{ExchangeFeed, Feed(2), 2},
                          {ExchangeSubmit, "OK\r\nThank you for your vote.", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        slots.SlotCount = 0;
        ServerAnswer held = RespondOk(c.Body);
        held.HoldBeforeClose = true;
        Server().Script(held);
        if (c.Kind == ExchangeFeed)
            SendCommand(command::CmdRefreshMenu);
        else
            StartOwnExchange(c.Kind, "POST /own HTTP/1.0\r\n\r\n");
        ASSERT_TRUE(PumpUntil([&] { return Server().Holding(); }, 10000));
        const size_t whole = HttpResponse("HTTP/1.0 200 OK", c.Body).size();
        ASSERT_TRUE(PumpUntil([&] { return exchange.ReceivedLength == whole; }, 10000));
        HWND comments = CommentsBox();
        SendMessageA(mainWindow.Window, SocketEventMessage, exchange.Socket.get(),
                     WSAMAKESELECTREPLY(FD_READ, WSAENETDOWN));
        EXPECT_EQ(exchange.ExchangeKind, ExchangeIdle);
        EXPECT_EQ(WindowText(comments), "Read Error");
        EXPECT_NE(exchange.Socket.get(), INVALID_SOCKET);
        EXPECT_EQ(slots.SlotCount, 0);

        Server().ReleaseHeld();
        ASSERT_TRUE(PumpUntil([] { return exchange.Socket.get() == INVALID_SOCKET; }, 10000));
        PumpMessages(100);
        EXPECT_EQ(slots.SlotCount, c.SlotCount);
        EXPECT_NE(pages.InfoKind, InfoThanks);
        EXPECT_FALSE(exchange.ResponseBuffer);
        EXPECT_EQ(boxes.Count(), 0u);
    }
}

TEST_F(Engine, ServerThatNeverAnswersKeepsItBusyUntilReset) {
    Open();
    Server().Script(NeverAnswer());
    SendCommand(command::CmdRefreshMenu);
    ASSERT_TRUE(WaitForRequests(1));
    PumpMessages(300);
    SendCommand(command::CmdRefreshMenu);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), expected::BusyFeed);
    EXPECT_EQ(exchange.ExchangeKind, ExchangeFeed);

    SendCommand(command::CmdResetConnection);
    EXPECT_EQ(exchange.ExchangeKind, ExchangeIdle);
    EXPECT_EQ(boxes.Count(), 1u);  // the server is reachable: no message
    EXPECT_EQ(slots.SlotCount, 0); // the abandoned feed changed nothing

    ASSERT_TRUE(RefreshWithFeed(Feed(2)));
    EXPECT_EQ(Server().RequestCount(), 2u);
    EXPECT_EQ(slots.SlotCount, 2);
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(Engine, NothingListeningShowsTheConnectionMessageFromTheMenuOnly) {
    Open(false);
    ASSERT_TRUE(RefreshFromMenu());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), expected::Connection);
    EXPECT_EQ(boxes.LastText().rfind("No available connection to the internet.", 0), 0u);

    boxes.Clear();
    HideWindowToTray();
    SendMessageA(mainWindow.Window, WM_TIMER, timer::TimerRefresh, 0);
    PumpMessages(200);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(tray.AutoRefresh, 0);
    EXPECT_EQ(exchange.ExchangeKind, ExchangeIdle);

    // Reset Connection always tells.
    tray.AutoRefresh = 1;
    SendCommand(command::CmdResetConnection);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), expected::Connection);
    EXPECT_EQ(tray.AutoRefresh, 0);
}

TEST_F(Engine, SixHourlyRefreshWhileShownDoesNothing) {
    Open();
    ShowWindowNormally();
    SendMessageA(mainWindow.Window, WM_TIMER, timer::TimerRefresh, 0);
    PumpMessages(300);
    EXPECT_EQ(Server().RequestCount(), 0u);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(tray.AutoRefresh, 0);
    EXPECT_EQ(exchange.ExchangeKind, ExchangeIdle);

    // A refresh from the menu right after runs normally and tells.
    ASSERT_TRUE(RefreshWith(Respond(HttpResponse("HTTP/1.0 404 Not Found", ""))));
    EXPECT_EQ(Server().RequestCount(), 1u);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), expected::ServerStatus("404"));
}

TEST_F(Engine, RefreshAfterResumeWaitsThenRunsUnattended) {
    Open();
    ShowWindowNormally(); // a resumed refresh runs while the window is shown too
    Server().Script(Respond(HttpResponse("HTTP/1.0 404 Not Found", "")));
    DWORD start = GetTickCount();
    SendMessageA(mainWindow.Window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    EXPECT_GE(GetTickCount() - start, 250u); // the wait (shortened for tests) blocks the thread
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Server().RequestCount(), 1u);
    EXPECT_NE(Server().LastRequest().find("&auto=1&"), std::string::npos);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(tray.PowerState, PowerNormal);
    EXPECT_EQ(tray.AutoRefresh, 0);
}

TEST_F(Engine, RefreshWhileSuspendedDoesNothing) {
    Open();
    SendMessageA(mainWindow.Window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    ASSERT_EQ(tray.PowerState, PowerSuspended);
    ASSERT_TRUE(RefreshFromMenu());
    PumpMessages(200);
    EXPECT_EQ(Server().RequestCount(), 0u);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(Engine, BusyAutomaticRefreshKeepsTheMarkOfTheOneUnderWay) {
    Open();
    HideWindowToTray();
    ServerAnswer held = Respond(HttpResponse("HTTP/1.0 500 Oops", ""));
    held.HoldBeforeClose = true;
    Server().Script(held);
    SendCommand(command::CmdRefreshMenu); // from the menu: tells
    ASSERT_TRUE(PumpUntil([&] { return Server().Holding(); }, 10000));
    SendMessageA(mainWindow.Window, WM_TIMER, timer::TimerRefresh, 0); // busy, silent
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(tray.AutoRefresh, 0);
    Server().ReleaseHeld();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), expected::ServerStatus("500"));
}

TEST_F(Engine, BusyMenuRefreshKeepsTheMarkOfTheAutomaticOneUnderWay) {
    Open();
    HideWindowToTray();
    ServerAnswer held = Respond(HttpResponse("HTTP/1.0 500 Oops", ""));
    held.HoldBeforeClose = true;
    Server().Script(held);
    SendMessageA(mainWindow.Window, WM_TIMER, timer::TimerRefresh, 0); // unattended
    ASSERT_TRUE(PumpUntil([&] { return Server().Holding(); }, 10000));
    ASSERT_NE(Server().LastRequest().find("&auto=1&"), std::string::npos);
    SendCommand(command::CmdRefreshMenu); // turned away: the automatic one is under way
    EXPECT_EQ(exchange.ExchangeKind, ExchangeFeed);
    EXPECT_EQ(tray.AutoRefresh, 1);
    Server().ReleaseHeld();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(boxes.Count(), 0u); // the automatic refresh ends on its 500 without a message
    EXPECT_EQ(Server().RequestCount(), 1u);
    EXPECT_EQ(tray.AutoRefresh, 0);
}
