// An SMTP relay on a free loopback port for the delivery tests: it takes any number of sessions
// at once, keeps what it was sent, and behaves as told: STARTTLS with a given certificate, AUTH
// PLAIN or LOGIN with one right password, a refusal of the recipient or the message, a silence.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace voxserver {

// A socket bound to a free loopback port, and the port; -1 when none could be had.
int BindLoopback(int& port);

struct RelayBehaviour {
    // How long the relay takes over each message before answering it (so that several
    // deliverers overlap).
    std::chrono::milliseconds pause{0};
    // STARTTLS is offered when both are set (PEM files).
    std::string certificateFile;
    std::string keyFile;
    // AUTH is offered with this mechanism ("PLAIN" or "LOGIN") and required before MAIL FROM;
    // empty: no AUTH.
    std::string authMechanism;
    std::string user;
    std::string password;
    // Where the relay falls silent, holding the connection open.
    enum class Silence { Never, BeforeGreeting, AfterMessage } silence = Silence::Never;
    // Its reply to each RCPT TO and to each message's end.
    std::string recipientReply = "250 ok";
    std::string messageReply = "250 queued";
};

class LoopbackSmtpRelay {
  public:
    explicit LoopbackSmtpRelay(std::chrono::milliseconds pause = std::chrono::milliseconds(0));
    explicit LoopbackSmtpRelay(const RelayBehaviour& behaviour);
    ~LoopbackSmtpRelay();
    LoopbackSmtpRelay(const LoopbackSmtpRelay&) = delete;
    LoopbackSmtpRelay& operator=(const LoopbackSmtpRelay&) = delete;

    int Port() const { return port_; }
    // Everything the clients sent (what came inside TLS decrypted, after a line
    // "[TLS begins]"), once the first session has ended.
    std::string Transcript();
    // Each message accepted: its "RCPT TO:" line and its "Reply-To: " header, by a space.
    std::vector<std::string> Messages();
    // AUTH exchanges that ended in success, and in refusal.
    int LoginsAccepted();
    int LoginsRefused();

  private:
    class Session;
    void Start();
    void Serve(int fd);

    RelayBehaviour behaviour_;
    SSL_CTX* tls_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::condition_variable ended_;
    int sessionsEnded_ = 0;
    int loginsAccepted_ = 0;
    int loginsRefused_ = 0;
    std::vector<std::thread> sessions_;
    std::string transcript_;
    std::vector<std::string> messages_;
};

} // namespace voxserver
