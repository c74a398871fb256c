// A loopback HTTP server for the tests: it runs on a thread of the test process with blocking
// sockets, listens on 127.0.0.1 at the build's ServerPort (every test has a network namespace of
// its own, so the fixed port is free; behind a TLS front, scripts/tls-run, at the port
// VOX_TEST_SERVER_PORT names), records every request byte for byte and plays the answers
// a test scripts, one per request, in order.
//
// Connections that close without sending a byte (the connection test of InternetCheckConnectionA
// connects and closes again) are counted but neither recorded nor answered. A request with no
// scripted answer left is closed without an answer.
//
// The test's own thread must process messages (PumpUntil) while the program's exchange runs:
// the program's socket events are window messages.
#pragma once
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// One scripted answer to one request.
struct ServerAnswer {
    enum class Action {
        Respond,     // send Bytes (in Pieces when given), then close normally
        Reset,       // send Bytes (may be empty), then close with linger time 0, which Windows
                     // reports to the program as a reset (10054); Wine as an ordinary close
        NeverAnswer, // read the request and keep the connection open, silent, until the server
                     // ends
        Flood,       // send Bytes, then filler without end until the program closes the
                     // connection (at most FloodLimitMs)
    };
    Action What = Action::Respond;
    std::string Bytes;
    // Sizes of the pieces Bytes is sent in, one send each, PauseMs apart; the rest of Bytes
    // after the listed pieces goes in one last piece. Empty: all at once.
    std::vector<size_t> Pieces;
    DWORD PauseMs = 0;
    // After the last byte, keep the connection open until ReleaseHeld() (or the server ends), so
    // that a test can look at what the program received before the close arrives.
    bool HoldBeforeClose = false;
    char Filler = 'x'; // what a Flood sends after Bytes
    // Answer as soon as the first bytes have arrived, whatever they are, as a server answers a
    // request it cannot read; they are recorded as the request.
    bool AtFirstBytes = false;
};

// "statusLine\r\nContent-Type: text/plain\r\n\r\n" + body, e.g. HttpResponse("HTTP/1.0 200 OK",
// body).
std::string HttpResponse(std::string_view statusLine, std::string_view body);
ServerAnswer Respond(std::string bytes);
// HttpResponse with "HTTP/1.0 200 OK".
ServerAnswer RespondOk(std::string_view body);
ServerAnswer RespondInPieces(std::string bytes, std::vector<size_t> pieces, DWORD pauseMs);
ServerAnswer ResetAfter(std::string bytes = {});
ServerAnswer NeverAnswer();
// Bytes, then 64 KiB pieces of filler as fast as the program takes them, without end.
ServerAnswer Flood(std::string bytes, char filler);
inline constexpr DWORD FloodLimitMs = 30000;

class TestServer {
  public:
    // Starts listening at once; Listening() tells whether the port could be taken.
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool Listening() const { return listening_; }
    // Adds an answer to the end of the script.
    void Script(ServerAnswer answer);
    // The requests received so far, each exactly as sent (header and body).
    std::vector<std::string> Requests() const;
    size_t RequestCount() const;
    std::string LastRequest() const;
    // Connections accepted so far, those that sent nothing included.
    size_t ConnectionCount() const;
    // Lets an answer held by HoldBeforeClose close its connection.
    void ReleaseHeld();
    // True while an answer waits in HoldBeforeClose.
    bool Holding() const;
    // Floods that ended because the program closed the connection (not at FloodLimitMs).
    size_t FloodsStoppedByTheProgram() const;

  private:
    void Run();
    void Serve(uintptr_t connection);
    // The request up to its declared end; with firstBytes, what the first receive gives.
    std::string ReadRequest(uintptr_t connection, bool firstBytes);
    // True when the program closed the connection, false at FloodLimitMs or when stopping.
    bool FloodUntilClosed(uintptr_t connection, char filler);
    ServerAnswer NextAnswer();

    uintptr_t listener_;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> holding_{false};
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool releaseHeld_ = false;
    std::deque<ServerAnswer> script_;
    std::vector<std::string> requests_;
    size_t connections_ = 0;
    size_t floodsStopped_ = 0;
    std::vector<uintptr_t> silent_; // connections kept open by NeverAnswer
    std::thread thread_;
};
