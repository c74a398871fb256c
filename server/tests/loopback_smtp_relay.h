// An SMTP relay on a free loopback port for the delivery tests: it takes any number of sessions
// at once, accepts every command and message, and keeps what it was sent.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace voxserver {

// A socket bound to a free loopback port, and the port; -1 when none could be had.
int BindLoopback(int& port);

class LoopbackSmtpRelay {
  public:
    // pause: how long the relay takes over each message before accepting it (so that several
    // deliverers overlap).
    explicit LoopbackSmtpRelay(std::chrono::milliseconds pause = std::chrono::milliseconds(0));
    ~LoopbackSmtpRelay();
    LoopbackSmtpRelay(const LoopbackSmtpRelay&) = delete;
    LoopbackSmtpRelay& operator=(const LoopbackSmtpRelay&) = delete;

    int Port() const { return port_; }
    // Everything the clients sent, once the first session has ended.
    std::string Transcript();
    // Each message accepted: its "RCPT TO:" line and its "Reply-To: " header, by a space.
    std::vector<std::string> Messages();

  private:
    void Serve(int fd);

    std::chrono::milliseconds pause_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::condition_variable ended_;
    int sessionsEnded_ = 0;
    std::vector<std::thread> sessions_;
    std::string transcript_;
    std::vector<std::string> messages_;
};

} // namespace voxserver
