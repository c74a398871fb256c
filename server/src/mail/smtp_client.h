// Sending mail to the relay through libcurl: STARTTLS (required but on loopback), AUTH,
// timeouts. The one place that sees libcurl.
//
// For other parts of the server that send a message of their own (a confirmation, a notice):
//
//     SmtpClient client(relay);          // one connection, kept open across messages
//     SendOutcome outcome = client.Send(message);
//     if (!outcome.sent) { ... outcome.error, outcome.Permanent() ... }
//
// Send returns only after the relay's final reply to the message (or a failure), so a message
// marked sent on its return has been accepted by the relay.
#pragma once
#include <memory>
#include <string>

#include "mail/mail_message.h"
#include "mail/smtp_relay.h"

namespace voxserver {

struct SendOutcome {
    bool sent = false;
    // The relay's refusal (4xx or 5xx); 0 when the failure was none (no connection, TLS, a
    // timeout).
    int replyCode = 0;
    // The refusal was of this message (its recipient or its content), not of the session (the
    // login, the sender address): another message may fare differently.
    bool aboutMessage = false;
    std::string error; // why it was not sent: the refused step and the relay's reply, or the cause
    // Sending this message again would fail the same way.
    bool Permanent() const { return aboutMessage && replyCode >= 500 && replyCode <= 599; }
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
