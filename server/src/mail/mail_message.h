// One e-mail as the server writes it: headers and a plain text body.
#pragma once
#include <string>

namespace voxserver {

struct MailMessage {
    std::string to;        // the envelope and To: address
    std::string toName;    // shown beside it (windows-1252)
    std::string replyTo;   // omitted when not a valid address
    std::string subject;   // windows-1252; line breaks become spaces
    std::string body;      // lines ended by LF, windows-1252
    std::string messageId; // "<...@...>", by which a bounce names it; none when empty
};

// A bare address for a header or an envelope; empty when it is not an acceptable address.
std::string CleanAddress(const std::string& address);

// The message as the relay receives it: headers and the body with CR LF line ends. The SMTP
// client adds the dot-stuffing and the final dot.
std::string FormatMessage(const std::string& from, const MailMessage& message);

} // namespace voxserver
