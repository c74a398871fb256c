#include <winsock2.h>
#include <windows.h>

#include "support/test_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include "deployment_settings.h"

namespace {

constexpr int PollMs = 20;
constexpr size_t RequestLimit = 8 << 20; // the largest vote of the tests is 5.6 MB

// The program under test restarts Windows Sockets before every exchange (WSACleanup, then
// WSAStartup) and calls WSACleanup alone after a failed connect. The library's use count is
// per process, and when it reaches zero every socket of the process is closed, the server's
// included. The server therefore holds a reserve of uses that the program's unpaired calls can
// never exhaust.
void HoldWinsockReserve() {
    // The reserve is taken once per process, however many servers are created, and the destructor
    // does not give it back.
    static bool held = false;
    if (held)
        return;
    held = true;
    WSADATA data;
    for (int i = 0; i < 256; ++i)
        WSAStartup(MAKEWORD(2, 2), &data);
}

// Waits up to PollMs for the socket to become readable.
bool Readable(SOCKET socket) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval wait{0, PollMs * 1000};
    return select(0, &set, nullptr, nullptr, &wait) > 0;
}

// The value of the Content-length field of a request header, 0 when it has none.
size_t ContentLength(const std::string& header) {
    std::string lower(header);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The line break in the pattern ties the match to the start of a line, so a field such as
    // X-Content-Length is not taken for it.
    size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    // 17 is the length of the pattern, line break and colon included. strtoul skips the blanks
    // after it and stops at the end of the line.
    return static_cast<size_t>(strtoul(lower.c_str() + at + 17, nullptr, 10));
}

void SendAll(SOCKET socket, const char* data, size_t length) {
    while (length > 0) {
        // send may accept only part of the data, so the loop goes on with the rest. An error ends
        // it quietly, as the program may close the connection at any time.
        int sent = send(socket, data, static_cast<int>(length), 0);
        if (sent <= 0)
            return;
        data += sent;
        length -= static_cast<size_t>(sent);
    }
}

void ResetConnection(SOCKET socket) {
    linger hard{1, 0}; // a close with linger time 0 sends RST instead of FIN
    setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    closesocket(socket);
}

} // namespace

std::string HttpResponse(std::string_view statusLine, std::string_view body) {
    std::string response(statusLine);
    // No content length is sent: the end of the body is marked by the close of the connection.
    response += "\r\nContent-Type: text/plain\r\n\r\n";
    response += body;
    return response;
}

ServerAnswer Respond(std::string bytes) {
    ServerAnswer answer;
    answer.Bytes = std::move(bytes);
    return answer;
}

ServerAnswer RespondOk(std::string_view body) {
    return Respond(HttpResponse("HTTP/1.0 200 OK", body));
}

ServerAnswer RespondInPieces(std::string bytes, std::vector<size_t> pieces, DWORD pauseMs) {
    ServerAnswer answer = Respond(std::move(bytes));
    answer.Pieces = std::move(pieces);
    answer.PauseMs = pauseMs;
    return answer;
}

ServerAnswer ResetAfter(std::string bytes) {
    ServerAnswer answer = Respond(std::move(bytes));
    // The bytes are still sent first; Serve resets the connection after them.
    answer.What = ServerAnswer::Action::Reset;
    return answer;
}

ServerAnswer NeverAnswer() {
    ServerAnswer answer;
    answer.What = ServerAnswer::Action::NeverAnswer;
    return answer;
}

ServerAnswer Flood(std::string bytes, char filler) {
    ServerAnswer answer = Respond(std::move(bytes));
    answer.What = ServerAnswer::Action::Flood;
    answer.Filler = filler;
    return answer;
}

TestServer::TestServer() : listener_(INVALID_SOCKET) {
    HoldWinsockReserve();
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET)
        return;
    BOOL reuse = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse),
               sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    const char* port = getenv("VOX_TEST_SERVER_PORT");
    address.sin_port = htons(port ? static_cast<u_short>(atoi(port)) : settings::ServerPort);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0) {
        closesocket(listener);
        return;
    }
    listener_ = listener;
    listening_ = true;
    thread_ = std::thread([this] { Run(); });
}

TestServer::~TestServer() {
    // The order matters: stop_ ends the loops, ReleaseHeld wakes a Serve that is holding a
    // connection, and only after the join are the sockets closed that the thread was using.
    stop_ = true;
    ReleaseHeld();
    if (thread_.joinable())
        thread_.join();
    for (uintptr_t connection : silent_)
        closesocket(connection);
    if (listening_)
        closesocket(listener_);
}

void TestServer::Script(ServerAnswer answer) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(answer));
}

std::vector<std::string> TestServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t TestServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::string TestServer::LastRequest() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? std::string() : requests_.back();
}

size_t TestServer::ConnectionCount() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

void TestServer::ReleaseHeld() {
    {
        std::lock_guard lock(mutex_);
        // The flag stays set until a hold uses it, so a release that comes before the hold is not
        // lost.
        releaseHeld_ = true;
    }
    released_.notify_all();
}

bool TestServer::Holding() const {
    return holding_;
}

size_t TestServer::FloodsStoppedByTheProgram() const {
    std::lock_guard lock(mutex_);
    return floodsStopped_;
}

// True when the program ended the connection, false when stop_ or the limit of FloodLimitMs came
// first.
bool TestServer::FloodUntilClosed(uintptr_t connection, char filler) {
    const std::string piece(64 * 1024, filler);
    const DWORD start = GetTickCount();
    while (!stop_ && GetTickCount() - start < FloodLimitMs) {
        // Blocks while the program does not read; fails once it has closed the connection.
        if (send(connection, piece.data(), static_cast<int>(piece.size()), 0) <= 0)
            return true;
    }
    return false;
}

ServerAnswer TestServer::NextAnswer() {
    std::lock_guard lock(mutex_);
    if (script_.empty())
        return Respond({}); // closed without an answer
    ServerAnswer answer = std::move(script_.front());
    script_.pop_front();
    return answer;
}

void TestServer::Run() {
    while (!stop_) {
        // Polls instead of blocking in accept, which would not notice stop_.
        if (!Readable(listener_))
            continue;
        SOCKET connection = accept(listener_, nullptr, nullptr);
        if (connection == INVALID_SOCKET)
            continue;
        {
            std::lock_guard lock(mutex_);
            ++connections_;
        }
        Serve(connection);
    }
}

std::string TestServer::ReadRequest(uintptr_t connection, bool firstBytes) {
    std::string request;
    size_t wanted = 0; // header length + body length once the header is complete
    char piece[4096];
    while (!stop_ && request.size() < RequestLimit) {
        if (wanted && request.size() >= wanted)
            break;
        if (!Readable(connection))
            continue;
        int received = recv(connection, piece, sizeof piece, 0);
        if (received <= 0)
            break;
        request.append(piece, static_cast<size_t>(received));
        if (firstBytes)
            break;
        if (!wanted) {
            size_t end = request.find("\r\n\r\n");
            if (end != std::string::npos)
                wanted = end + 4 + ContentLength(request.substr(0, end + 2));
        }
    }
    return request;
}

void TestServer::Serve(uintptr_t connection) {
    bool firstBytes = false;
    {
        std::lock_guard lock(mutex_);
        firstBytes = !script_.empty() && script_.front().AtFirstBytes;
    }
    std::string request = ReadRequest(connection, firstBytes);
    if (request.empty()) { // a connection test, or a client that gave up
        closesocket(connection);
        return;
    }
    ServerAnswer answer = NextAnswer();
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    if (answer.What == ServerAnswer::Action::NeverAnswer) {
        silent_.push_back(connection);
        return;
    }
    BOOL noDelay = TRUE; // each piece goes out as its own segment
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    size_t offset = 0;
    for (size_t size : answer.Pieces) {
        size = std::min(size, answer.Bytes.size() - offset);
        SendAll(connection, answer.Bytes.data() + offset, size);
        offset += size;
        if (answer.PauseMs)
            Sleep(answer.PauseMs);
    }
    SendAll(connection, answer.Bytes.data() + offset, answer.Bytes.size() - offset);
    if (answer.What == ServerAnswer::Action::Flood) {
        bool stopped = FloodUntilClosed(connection, answer.Filler);
        std::lock_guard lock(mutex_);
        floodsStopped_ += stopped ? 1 : 0;
    }
    if (answer.HoldBeforeClose) {
        std::unique_lock lock(mutex_);
        holding_ = true;
        released_.wait(lock, [this] { return releaseHeld_ || stop_; });
        releaseHeld_ = false;
        holding_ = false;
    }
    if (answer.What == ServerAnswer::Action::Reset) {
        ResetConnection(connection);
        return;
    }
    shutdown(connection, SD_SEND);
    // Let the program read to the end before the socket goes away.
    for (int i = 0; i < 100 && !stop_; ++i) {
        if (!Readable(connection))
            continue;
        char rest[512];
        if (recv(connection, rest, sizeof rest, 0) <= 0)
            break;
    }
    closesocket(connection);
}
