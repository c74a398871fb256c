/*
 * Builds the text of a mail from its fields, one header line after another, then an empty line and
 * the body. Text meant for people goes through HeaderText and the reply address through
 * CleanAddress, so that no value breaks out of its line.
 */
#include "mail/mail_message.h"

#include "base/text_checks.h"
#include "mail/mail_time.h"
#include "wire/base64_encoder.h"

namespace voxserver {
namespace {

// A header value on one line; 8-bit text as an encoded word (the texts are windows-1252).
std::string HeaderText(std::string text) {
    bool eightBit = false;
    // Control characters become spaces one for one: a CR LF inside a subject turns into two spaces
    // and cannot begin another header.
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

} // namespace

std::string CleanAddress(const std::string& address) {
    return IsEmailAddress(address) ? address : std::string();
}

// from and message.to are written as they are; SmtpClient::Send checks both with CleanAddress
// before it calls this.
std::string FormatMessage(const std::string& from, const MailMessage& message) {
    std::string out = "From: Narvel <" + from + ">\r\n";
    out += "To: " + HeaderText(message.toName) + " <" + message.to + ">\r\n";
    std::string replyTo = CleanAddress(message.replyTo);
    if (!replyTo.empty()) {
        out += "Reply-To: <" + replyTo + ">\r\n";
    }
    out += "Subject: " + HeaderText(message.subject) + "\r\n";
    out += "Date: " + FormatUtc(MailClock::now(), "%a, %d %b %Y %H:%M:%S +0000") + "\r\n";
    if (!message.messageId.empty()) {
        out += "Message-ID: " + HeaderText(message.messageId) + "\r\n";
    }
    out += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=windows-1252\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n";
    // Takes the body line by line and ends each with CR LF, whether it had LF, CR LF or, for the
    // last one, nothing. Empty lines are kept, and an empty body adds nothing.
    size_t start = 0;
    while (start < message.body.size()) {
        size_t end = message.body.find('\n', start);
        std::string line = message.body.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        out += line + "\r\n";
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

} // namespace voxserver
