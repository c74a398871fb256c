// Sending mail to the relay through libcurl: STARTTLS (required but on loopback), AUTH,
// timeouts. The one place that sees libcurl.
//
// For other parts of the server that send a message of their own (a confirmation, a notice):
//
//     SmtpClient client(relay);          // one connection, kept open across messages
//     SendOutcome outcome = client.Send(message);
//     if (!outcome.Sent()) { ... outcome.result, outcome.error ... }
//
// Send returns only after the relay's final reply to the message (or a failure), so a message
// marked sent on its return has been accepted by the relay.
#pragma once
#include <memory>
#include <string>

#include "mail/mail_message.h"
#include "mail/smtp_relay.h"

namespace voxserver {

enum class SendResult {
    Sent,         // the relay accepted the message
    Temporary,    // a 4xx reply (greeting, sender, recipient, message): try this one again later
    Permanent,    // a 5xx reply to the recipient or the message, or no valid address: never
    RelayProblem, // the relay as a whole: no connection, no TLS, the login, a timeout
};

// How a refusal reads: command is the first word of the refused command ("" for the greeting).
SendResult ClassifyRefusal(const std::string& command, int replyCode);

struct SendOutcome {
    SendResult result = SendResult::RelayProblem;
    int replyCode = 0; // the relay's refusal (4xx or 5xx); 0 when it made none
    std::string error; // why it was not sent: the refused step and the relay's reply, or the cause
    bool Sent() const { return result == SendResult::Sent; }
};

class SmtpClient {
  public:
    explicit SmtpClient(const SmtpRelay& relay);
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    SendOutcome Send(const MailMessage& message);

  private:
    struct Session;
    SmtpRelay relay_;
    std::unique_ptr<Session> session_;
};

} // namespace voxserver
