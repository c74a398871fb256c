/*
 * Runs a small SMTP server inside the test process, with one thread accepting and one thread for
 * each connection. A Session cuts the received bytes into lines and hands each line to the
 * command, login or message handling, depending on flags that earlier lines set. The sessions
 * share the relay's transcript, messages and counters, which are guarded by one mutex, while the
 * behaviour and the TLS context are read without it because they are settled before the accepting
 * thread starts. Results are recorded before the reply that reveals them, so a client that has its
 * answer finds them already there.
 */
#include "loopback_smtp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "wire/base64_encoder.h"

namespace voxserver {
namespace {

std::string Base64(const std::string& text) {
    return EncodeBase64(reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0);
}

} // namespace

int BindLoopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so the port asked for is 0 and the kernel picks a free one; getsockname
    // then writes the chosen port back into the same structure. The caller's port is set only on
    // success. The socket is bound but not yet listening.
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

// One client's session: plain until STARTTLS, then through TLS.
class LoopbackSmtpRelay::Session {
  public:
    Session(LoopbackSmtpRelay& relay, int fd)
        : relay_(relay), behaviour_(relay.behaviour_), fd_(fd) {}
    // SSL_shutdown needs the socket still open, so the TLS side goes first. SSL_free leaves a
    // descriptor given by SSL_set_fd open, hence the close in both cases.
    ~Session() {
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        close(fd_);
    }

    void Run() {
        if (behaviour_.silence != RelayBehaviour::Silence::BeforeGreeting) {
            Say("220 relay ready");
        }
        std::string line;
        while (!quit_ && ReadLine(line)) {
            // A relay that never greets still reads and drops what arrives, so the connection
            // stays open and the client's bytes reach the transcript until the client hangs up.
            if (behaviour_.silence == RelayBehaviour::Silence::BeforeGreeting) {
                continue;
            }
            inData_ ? DataLine(line) : Command(line);
        }
    }

  private:
    void Say(const std::string& line) {
        std::string text = line + "\r\n";
        if (ssl_) {
            SSL_write(ssl_, text.data(), static_cast<int>(text.size()));
        } else {
            send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
        }
    }

    // Returns one line without its CRLF. A read may bring half a line or several, so the surplus
    // waits in pending_: "DATA\r\nRep" yields "DATA" and leaves "Rep" for the next call. False
    // means the peer closed or the read failed; an unfinished last line is then in the transcript
    // only.
    bool ReadLine(std::string& line) {
        size_t end;
        while ((end = pending_.find("\r\n")) == std::string::npos) {
            char chunk[512];
            int n = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk)
                         : static_cast<int>(recv(fd_, chunk, sizeof chunk, 0));
            if (n <= 0) {
                return false;
            }
            // Taken after the blocking read and released at the end of each round, so a quiet
            // client does not hold up the other sessions.
            std::lock_guard<std::mutex> lock(relay_.mutex_);
            relay_.transcript_.append(chunk, static_cast<size_t>(n));
            pending_.append(chunk, static_cast<size_t>(n));
        }
        line = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        return true;
    }

    void Command(const std::string& line) {
        // While a login is under way the line is an answer, not a command, so this comes before
        // every comparison with a verb.
        if (awaitingAuth_) {
            return AuthLine(line);
        }
        if (line.starts_with("EHLO ")) {
            // In a multi-line reply every line but the last has "-" after the code. With TLS and
            // PLAIN the client gets "250-relay", "250-STARTTLS", "250 AUTH PLAIN"; once inside
            // TLS, "250-relay", "250 AUTH PLAIN"; with neither, just "250 relay".
            bool offerTls = relay_.tls_ && !ssl_;
            Say(offerTls || !behaviour_.authMechanism.empty() ? "250-relay" : "250 relay");
            if (offerTls) {
                Say(behaviour_.authMechanism.empty() ? "250 STARTTLS" : "250-STARTTLS");
            }
            if (!behaviour_.authMechanism.empty()) {
                Say("250 AUTH " + behaviour_.authMechanism);
            }
        } else if (line == "STARTTLS" && relay_.tls_ && !ssl_) {
            StartTls();
        } else if (line.starts_with("AUTH " + behaviour_.authMechanism) &&
                   !behaviour_.authMechanism.empty()) {
            // Passes on what follows the mechanism, with its leading blank: "AUTH PLAIN abc" gives
            // " abc". Without a configured mechanism the prefix would match any AUTH line, which
            // is why the condition also asks that it not be empty.
            StartAuth(line.substr(5 + behaviour_.authMechanism.size()));
        } else if (line.starts_with("MAIL FROM:") && !behaviour_.authMechanism.empty() &&
                   !loggedIn_) {
            Say("530 5.7.0 authentication required");
        } else if (line.starts_with("RCPT TO:")) {
            // Kept whatever the reply says, and overwritten by the next RCPT TO, so a message is
            // recorded under its last recipient.
            recipient_ = line;
            Say(behaviour_.recipientReply);
        } else if (line == "DATA") {
            inData_ = true;
            // Without this a message that has no Reply-To would be recorded with that of the
            // previous message in the same session.
            replyTo_.clear();
            Say("354 go on");
        } else if (line == "QUIT") {
            Say("221 bye");
            quit_ = true;
        } else {
            Say("250 ok");
        }
    }

    void DataLine(const std::string& line) {
        if (line.starts_with("Reply-To: ")) {
            replyTo_ = line;
        } else if (line == ".") {
            inData_ = false;
            // No reply and no record: the message is absent from Messages(), and the session goes
            // on reading.
            if (behaviour_.silence == RelayBehaviour::Silence::AfterMessage) {
                return;
            }
            // Sleeps without the lock, so that other sessions can work during the pause.
            std::this_thread::sleep_for(behaviour_.pause);
            // Only a reply starting with "250" counts as acceptance; with "451 later" the client
            // is refused and Messages() stays as it was.
            if (behaviour_.messageReply.starts_with("250")) {
                std::lock_guard<std::mutex> lock(relay_.mutex_);
                relay_.messages_.push_back(recipient_ + " " + replyTo_);
            }
            Say(behaviour_.messageReply);
        }
    }

    void StartTls() {
        Say("220 go ahead");
        // Anything sent in clear behind STARTTLS is dropped, or it would be taken for commands
        // that came through TLS.
        pending_.clear();
        {
            std::lock_guard<std::mutex> lock(relay_.mutex_);
            relay_.transcript_ += "[TLS begins]\r\n";
        }
        // Set only after the "220" went out, since Say and ReadLine switch to TLS as soon as ssl_
        // is not null. A failed handshake sets quit_, which ends Run.
        ssl_ = SSL_new(relay_.tls_);
        SSL_set_fd(ssl_, fd_);
        if (SSL_accept(ssl_) != 1) {
            quit_ = true;
        }
    }

    // PLAIN: the credentials now or after "334 "; LOGIN: the user, then the password.
    void StartAuth(const std::string& rest) {
        expected_.clear();
        if (behaviour_.authMechanism == "PLAIN") {
            expected_.push_back(
                Base64(std::string(1, '\0') + behaviour_.user + '\0' + behaviour_.password));
        } else {
            expected_ = {Base64(behaviour_.user), Base64(behaviour_.password)};
        }
        answers_.clear();
        awaitingAuth_ = true;
        // A first answer may come on the AUTH line itself; substr(1) takes off the blank before
        // it. PLAIN is then decided at once, while LOGIN goes on to ask for its second answer.
        if (rest.size() > 1) {
            return AuthLine(rest.substr(1));
        }
        AskNext();
    }

    void AskNext() {
        if (behaviour_.authMechanism == "PLAIN") {
            Say("334 ");
        } else {
            Say(answers_.empty() ? "334 VXNlcm5hbWU6" : "334 UGFzc3dvcmQ6");
        }
    }

    // Collects answers until there are as many as expected, one for PLAIN and two for LOGIN, and
    // only then compares them, still in Base64. A wrong LOGIN user is therefore refused only after
    // the password has been sent.
    void AuthLine(const std::string& line) {
        answers_.push_back(line);
        if (answers_.size() < expected_.size()) {
            return AskNext();
        }
        awaitingAuth_ = false;
        loggedIn_ = answers_ == expected_;
        // The count goes up before the reply is sent, so a test whose client has seen 235 or 535
        // reads the new number.
        std::lock_guard<std::mutex> lock(relay_.mutex_);
        ++(loggedIn_ ? relay_.loginsAccepted_ : relay_.loginsRefused_);
        Say(loggedIn_ ? "235 2.7.0 authenticated" : "535 5.7.8 credentials refused");
    }

    LoopbackSmtpRelay& relay_;
    // Refers to the relay's own copy, which outlives the session because the relay's destructor
    // joins every session thread first.
    const RelayBehaviour& behaviour_;
    int fd_;
    SSL* ssl_ = nullptr;
    std::string pending_, recipient_, replyTo_;
    std::vector<std::string> expected_, answers_;
    bool inData_ = false, quit_ = false, awaitingAuth_ = false, loggedIn_ = false;
};

LoopbackSmtpRelay::LoopbackSmtpRelay(std::chrono::milliseconds pause) {
    behaviour_.pause = pause;
    Start();
}

LoopbackSmtpRelay::LoopbackSmtpRelay(const RelayBehaviour& behaviour) : behaviour_(behaviour) {
    if (!behaviour_.certificateFile.empty() && !behaviour_.keyFile.empty()) {
        tls_ = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(tls_, behaviour_.certificateFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_, behaviour_.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            SSL_CTX_free(tls_);
            tls_ = nullptr; // no STARTTLS: the test sees its client refuse the relay
        }
    }
    // Comes last: from here on sessions may read behaviour_ and tls_ without a lock.
    Start();
}

void LoopbackSmtpRelay::Start() {
    // OpenSSL writes to the socket itself, without MSG_NOSIGNAL: a client that drops the
    // handshake must not end the test process.
    signal(SIGPIPE, SIG_IGN);
    listener_ = BindLoopback(port_);
    listen(listener_, 64);
    acceptor_ = std::thread([this] {
        int fd;
        // The loop ends when accept fails, as it does once the destructor has shut the listener
        // down. Each connection gets its own thread, whose handle stays in sessions_ until the
        // destructor joins it.
        while ((fd = accept(listener_, nullptr, nullptr)) >= 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            sessions_.emplace_back([this, fd] { Serve(fd); });
        }
    });
}

// The shutdown wakes the blocked accept, and joining the acceptor first means sessions_ no longer
// grows while it is walked. A session ends on QUIT, a failed handshake or a closed connection, so
// a client that keeps its connection open holds up this destructor. The TLS context goes last,
// after its users.
LoopbackSmtpRelay::~LoopbackSmtpRelay() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    acceptor_.join();
    // No session starts any more; the lock stays free for those ending.
    for (std::thread& session : sessions_) {
        session.join();
    }
    if (tls_) {
        SSL_CTX_free(tls_);
    }
}

std::string LoopbackSmtpRelay::Transcript() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits for one session to end, not for all, and at most 20 seconds; after that it returns
    // whatever has arrived. Chunks of overlapping sessions are mixed in order of arrival.
    ended_.wait_for(lock, std::chrono::seconds(20), [this] { return sessionsEnded_ > 0; });
    return transcript_;
}

std::vector<std::string> LoopbackSmtpRelay::Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

int LoopbackSmtpRelay::LoginsAccepted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return loginsAccepted_;
}

int LoopbackSmtpRelay::LoginsRefused() {
    std::lock_guard<std::mutex> lock(mutex_);
    return loginsRefused_;
}

void LoopbackSmtpRelay::Serve(int fd) {
    {
        // The inner block destroys the session, closing its connection, before the end is counted.
        // The mutex must not be held here, as the session locks it itself.
        Session session(*this, fd);
        session.Run();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ++sessionsEnded_;
    ended_.notify_all();
}

} // namespace voxserver
