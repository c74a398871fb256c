/*
 * Plays the server side of SMTP on a loopback socket, answering whatever arrives with a success
 * reply, so delivery code can be run end to end and its output inspected. One thread accepts
 * connections and gives each its own session thread. The sessions append to a transcript and a
 * message list shared under one mutex, which the two readers also take.
 */
#include "loopback_smtp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace voxserver {

// Leaves the port in the address at zero, so the system picks a free one, which getsockname then
// reads back. The socket is bound but not listening: a caller that wants connections must call
// listen itself.
int BindLoopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

LoopbackSmtpRelay::LoopbackSmtpRelay(std::chrono::milliseconds pause) : pause_(pause) {
    listener_ = BindLoopback(port_);
    // Listening starts before the constructor returns, so a client may connect at once even if the
    // acceptor thread has not yet run.
    listen(listener_, 64);
    acceptor_ = std::thread([this] {
        int fd;
        while ((fd = accept(listener_, nullptr, nullptr)) >= 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            sessions_.emplace_back([this, fd] { Serve(fd); });
        }
    });
}

LoopbackSmtpRelay::~LoopbackSmtpRelay() {
    // Shutting the listener down makes a blocked accept fail, which ends the acceptor's loop. Once
    // that thread is joined, no further session can be added to the list walked below.
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    acceptor_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::thread& session : sessions_) {
        session.join();
    }
}

std::string LoopbackSmtpRelay::Transcript() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The count of ended sessions never falls, so later calls return without waiting. After 20
    // seconds the text so far is returned, and a test fails on its content instead of hanging.
    ended_.wait_for(lock, std::chrono::seconds(20), [this] { return sessionsEnded_ > 0; });
    return transcript_;
}

std::vector<std::string> LoopbackSmtpRelay::Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

void LoopbackSmtpRelay::Serve(int fd) {
    auto say = [fd](const char* line) { send(fd, line, strlen(line), MSG_NOSIGNAL); };
    say("220 relay ready\r\n");
    std::string pending, recipient, replyTo;
    bool inData = false;
    bool quit = false;
    char chunk[512];
    ssize_t n;
    while (!quit && (n = recv(fd, chunk, sizeof chunk, 0)) > 0) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            transcript_.append(chunk, static_cast<size_t>(n));
        }
        // TCP keeps no line boundaries: one read may hold several lines or end inside one. With
        // "DATA\r" in one read and "\n" in the next, the line is taken only after the second.
        pending.append(chunk, static_cast<size_t>(n));
        size_t end;
        while (!quit && (end = pending.find("\r\n")) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            // Between DATA and the lone dot, lines are message text, so a body line reading "QUIT"
            // does not end the session.
            if (inData) {
                if (line.rfind("Reply-To: ", 0) == 0) {
                    replyTo = line;
                } else if (line == ".") {
                    inData = false;
                    // The pause is taken without the mutex, so other sessions go on meanwhile and
                    // deliveries really overlap.
                    std::this_thread::sleep_for(pause_);
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        messages_.push_back(recipient + " " + replyTo);
                    }
                    say("250 queued\r\n");
                }
            } else if (line.rfind("RCPT TO:", 0) == 0) {
                recipient = line;
                say("250 ok\r\n");
            } else if (line == "DATA") {
                inData = true;
                say("354 go on\r\n");
            } else if (line == "QUIT") {
                say("221 bye\r\n");
                quit = true;
            } else {
                say("250 ok\r\n");
            }
        }
    }
    close(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    ++sessionsEnded_;
    ended_.notify_all();
}

} // namespace voxserver
