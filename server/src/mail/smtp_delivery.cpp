#include "mail/smtp_delivery.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "storage/database.h"
#include "text/web_text.h"
#include "wire/base64_encoder.h"

namespace voxserver {
namespace {

class Connection {
  public:
    ~Connection() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool Open(const SmtpRelay& relay, std::string& error) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        std::string port = std::to_string(relay.port);
        if (getaddrinfo(relay.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
            error = "cannot resolve " + relay.host;
            return false;
        }
        for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
            fd_ = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (fd_ < 0) {
                continue;
            }
            timeval timeout{relay.timeoutSeconds, 0};
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            if (connect(fd_, a->ai_addr, a->ai_addrlen) != 0) {
                close(fd_);
                fd_ = -1;
            }
        }
        freeaddrinfo(found);
        if (fd_ < 0) {
            error = "cannot connect to " + relay.host + ":" + port;
            return false;
        }
        return true;
    }
    bool Send(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads one reply (its continuation lines too); returns its code, or 0 on failure.
    int Reply(std::string& text) {
        text.clear();
        while (true) {
            std::string line;
            if (!ReadLine(line) || line.size() < 3) {
                return 0;
            }
            text += line + "\n";
            if (line.size() == 3 || line[3] == ' ') {
                return std::atoi(line.substr(0, 3).c_str());
            }
            if (text.size() > 8192) {
                return 0;
            }
        }
    }

  private:
    bool ReadLine(std::string& line) {
        while (true) {
            size_t end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return true;
            }
            if (buffer_.size() > 4096) {
                return false;
            }
            char chunk[512];
            ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                return false;
            }
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    int fd_ = -1;
    std::string buffer_;
};

// A header value on one line; 8-bit text as an encoded word (the texts are windows-1252).
std::string HeaderText(std::string text) {
    bool eightBit = false;
    for (char& c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            c = ' ';
        }
        eightBit = eightBit || u >= 0x80;
    }
    if (!eightBit) {
        return text;
    }
    return "=?windows-1252?B?" +
           EncodeBase64(reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0) + "?=";
}

// A bare address for a header or an envelope; empty when it is not an acceptable address.
std::string CleanAddress(const std::string& address) {
    return CheckEmailFormat(address.c_str()) == 0 ? address : std::string();
}

std::string DateHeader() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return text;
}

bool Expect(Connection& connection, int wanted, const char* step, std::string& error) {
    std::string reply;
    int code = connection.Reply(reply);
    if (code / 100 != wanted / 100) {
        error = std::string(step) + ": " + (code ? reply.substr(0, reply.find('\n')) : "no reply");
        return false;
    }
    return true;
}

} // namespace

bool ParseRelay(const std::string& text, SmtpRelay& relay, std::string& error) {
    size_t colon = text.rfind(':');
    relay.host = text.substr(0, colon);
    relay.port = 25;
    if (colon != std::string::npos) {
        int port = std::atoi(text.substr(colon + 1).c_str());
        if (port <= 0 || port > 65535) {
            error = "the relay is written host:port";
            return false;
        }
        relay.port = port;
    }
    if (relay.host.empty()) {
        error = "the relay needs a host";
        return false;
    }
    return true;
}

std::string FormatMessage(const SmtpRelay& relay, const MailMessage& message) {
    std::string out = "From: Narvel <" + relay.from + ">\r\n";
    out += "To: " + HeaderText(message.toName) + " <" + message.to + ">\r\n";
    std::string replyTo = CleanAddress(message.replyTo);
    if (!replyTo.empty()) {
        out += "Reply-To: <" + replyTo + ">\r\n";
    }
    out += "Subject: " + HeaderText(message.subject) + "\r\n";
    out += "Date: " + DateHeader() + "\r\n";
    out += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=windows-1252\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n";
    size_t start = 0;
    while (start < message.body.size()) {
        size_t end = message.body.find('\n', start);
        std::string line = message.body.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        out += (line.starts_with(".") ? "." : "") + line + "\r\n";
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return out + ".\r\n";
}

bool SendMail(const SmtpRelay& relay, const MailMessage& message, std::string& error) {
    if (CleanAddress(message.to).empty() || CleanAddress(relay.from).empty()) {
        error = "no valid recipient or sender address";
        return false;
    }
    Connection connection;
    if (!connection.Open(relay, error) || !Expect(connection, 220, "greeting", error)) {
        return false;
    }
    struct Step {
        std::string command;
        int reply;
        const char* name;
    };
    const Step steps[] = {
        {"HELO " + relay.heloName + "\r\n", 250, "HELO"},
        {"MAIL FROM:<" + relay.from + ">\r\n", 250, "MAIL FROM"},
        {"RCPT TO:<" + message.to + ">\r\n", 250, "RCPT TO"},
        {"DATA\r\n", 354, "DATA"},
        {FormatMessage(relay, message), 250, "message"},
    };
    for (const Step& step : steps) {
        if (!connection.Send(step.command)) {
            error = std::string(step.name) + ": connection lost";
            return false;
        }
        if (!Expect(connection, step.reply, step.name, error)) {
            return false;
        }
    }
    connection.Send("QUIT\r\n");
    return true;
}

namespace {

struct OutboxRow {
    int64_t id;
    MailMessage message;
};

OutboxRow RowOf(const Statement& unsent) {
    return {unsent.Int(0),
            {unsent.Text(1), unsent.Text(2), unsent.Text(3), unsent.Text(4), unsent.Text(5)}};
}

// Sends one message and records the outcome on its row.
bool SendAndMark(Database& db, const SmtpRelay& relay, const OutboxRow& row,
                 DeliveryReport& report) {
    std::string error;
    bool sent = SendMail(relay, row.message, error);
    Statement mark(db, sent ? "UPDATE outbox SET sent_at = strftime('%Y-%m-%dT%H:%M:%SZ', "
                              "'now'), attempts = attempts + 1, last_error = '' WHERE id = ?"
                            : "UPDATE outbox SET attempts = attempts + 1, last_error = ?2 "
                              "WHERE id = ?1");
    mark.Bind(1, row.id);
    if (!sent) {
        mark.Bind(2, error);
    }
    (sent ? report.sent : report.failed) += 1;
    return mark.Run();
}

// Several servers may deliver from one PostgreSQL database at once: each message is taken in a
// transaction of its own with its row locked (rows another server holds are passed over), sent,
// marked and committed, so no two servers send the same message.
DeliveryReport DeliverShared(Database& db, const SmtpRelay& relay, int limit) {
    DeliveryReport report;
    int64_t after = 0; // a message that fails waits for the next round
    for (int n = 0; n < limit; ++n) {
        Transaction transaction(db);
        if (!transaction.Began()) {
            break;
        }
        Statement next(db, "SELECT id, recipient_address, recipient_name, reply_to, subject, "
                           "body FROM outbox WHERE sent_at IS NULL AND id > ? ORDER BY id "
                           "LIMIT 1 FOR UPDATE SKIP LOCKED");
        next.Bind(1, after);
        if (!next.Step()) {
            break;
        }
        OutboxRow row = RowOf(next);
        after = row.id;
        if (!SendAndMark(db, relay, row, report) || !transaction.Commit()) {
            break;
        }
    }
    return report;
}

} // namespace

DeliveryReport DeliverOutbox(Database& db, const SmtpRelay& relay, int limit) {
    if (db.Kind() == Engine::Postgres) {
        return DeliverShared(db, relay, limit);
    }
    // One server per SQLite file: the messages are read first, so that no write lock is held
    // while the relay answers.
    std::vector<OutboxRow> rows;
    {
        Statement unsent(db, "SELECT id, recipient_address, recipient_name, reply_to, subject, "
                             "body FROM outbox WHERE sent_at IS NULL ORDER BY id LIMIT ?");
        unsent.Bind(1, int64_t{limit});
        while (unsent.Step()) {
            rows.push_back(RowOf(unsent));
        }
    }
    DeliveryReport report;
    for (const OutboxRow& row : rows) {
        SendAndMark(db, relay, row, report);
    }
    return report;
}

} // namespace voxserver
