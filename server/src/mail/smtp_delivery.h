// Delivery of the outbox to an SMTP relay (plain SMTP, as to a local mail transfer agent).
#pragma once
#include <string>

namespace voxserver {

class Database;

struct SmtpRelay {
    std::string host = "127.0.0.1";
    int port = 25;
    std::string from; // the organisation's sender address
    std::string heloName = "voxserver";
    int timeoutSeconds = 30;
};

// "host:port" (port 25 when absent).
bool ParseRelay(const std::string& text, SmtpRelay& relay, std::string& error);

struct MailMessage {
    std::string to;
    std::string toName;
    std::string replyTo;
    std::string subject;
    std::string body; // lines ended by LF
};

// The message as sent after DATA: headers, body with CR LF line ends and dot-stuffing, final dot.
std::string FormatMessage(const SmtpRelay& relay, const MailMessage& message);
bool SendMail(const SmtpRelay& relay, const MailMessage& message, std::string& error);

struct DeliveryReport {
    int sent = 0;
    int failed = 0;
};
// Sends up to limit unsent outbox messages; each success is marked sent at once, each failure
// counts an attempt and keeps its error.
DeliveryReport DeliverOutbox(Database& db, const SmtpRelay& relay, int limit);

} // namespace voxserver
