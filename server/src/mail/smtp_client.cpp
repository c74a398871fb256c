/*
 * Sends messages through the relay with libcurl and sorts each result into sent, temporary,
 * permanent or a problem of the relay itself. Send keeps one curl handle in its Session, so that
 * later messages can use the open connection. During a transfer ReadUpload feeds curl the text and
 * Trace notes which command was refused, which ClassifyRefusal needs to tell a refused message
 * from a relay in trouble.
 */
#include "mail/smtp_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace voxserver {
namespace {

void InitializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Upload {
    std::string text;
    size_t offset = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
    Upload& upload = *static_cast<Upload*>(user);
    // Hands over what is left, at most one buffer; at the end n is 0, which tells curl that the
    // message is complete.
    size_t n = std::min(size * count, upload.text.size() - upload.offset);
    std::memcpy(buffer, upload.text.data() + upload.offset, n);
    upload.offset += n;
    return n;
}

// The relay's first refusal and the command it refused: the first word of each command sent
// (never its arguments, which carry the credentials), and the first reply line of 4xx or 5xx.
// What follows a refusal (QUIT and its 221) does not replace it.
struct Exchange {
    std::string command;
    std::string refusedCommand;
    std::string refusal;
};

std::string FirstLine(const char* data, size_t size) {
    std::string line(data, std::min<size_t>(size, 512));
    return line.substr(0, line.find_first_of("\r\n"));
}

// Only these words are kept as a command, because the command ends up in the error text.
constexpr const char* SmtpCommands[] = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL",
                                        "RCPT", "DATA", "RSET",     "NOOP", "QUIT"};

int Trace(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    Exchange& exchange = *static_cast<Exchange*>(user);
    if (type == CURLINFO_HEADER_OUT) {
        // An AUTH exchange's later lines are credentials: they change nothing.
        std::string line = FirstLine(data, size);
        std::string verb = line.substr(0, line.find(' '));
        for (const char* command : SmtpCommands) {
            if (verb == command) {
                exchange.command = verb;
            }
        }
    } else if (type == CURLINFO_HEADER_IN && exchange.refusal.empty() && size > 0 &&
               (data[0] == '4' || data[0] == '5')) {
        // The command is copied now, since a later QUIT overwrites it. It is still empty when the
        // greeting itself was the refusal.
        exchange.refusal = FirstLine(data, size);
        exchange.refusedCommand = exchange.command;
    }
    return 0;
}

std::string RelayUrl(const SmtpRelay& relay) {
    // A colon means an IPv6 address, which a URL needs in brackets. curl gives the URL's path as
    // its name in EHLO.
    bool v6 = relay.host.find(':') != std::string::npos;
    std::string host = v6 ? "[" + relay.host + "]" : relay.host;
    return std::string(relay.implicitTls ? "smtps://" : "smtp://") + host + ":" +
           std::to_string(relay.port) + "/" + relay.heloName;
}

// curl copies the string options, so the temporaries may go, but it keeps the bare pointer to
// exchange, which has to outlive the handle.
void SetSessionOptions(CURL* curl, const SmtpRelay& relay, Exchange& exchange) {
    curl_easy_setopt(curl, CURLOPT_URL, RelayUrl(relay).c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     relay.requireTls || relay.implicitTls ? CURLUSESSL_ALL : CURLUSESSL_NONE);
    if (!relay.caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, relay.caFile.c_str());
    }
    // At least 1, because curl takes a CURLOPT_TIMEOUT of 0 as no limit. That option covers the
    // whole transfer, not a single reply.
    long timeout = std::max(1, relay.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout);
    if (!relay.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, relay.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, relay.password.c_str());
    }
    // Bounces go to the envelope sender, while the From: line keeps relay.from.
    const std::string& sender = relay.bounceAddress.empty() ? relay.from : relay.bounceAddress;
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + sender + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    // The trace is how the relay's replies are seen; nothing is printed.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, Trace);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &exchange);
}

struct RecipientList {
    curl_slist* list = nullptr;
    ~RecipientList() { curl_slist_free_all(list); }
};

} // namespace

// A 450 to RCPT is temporary and a 550 permanent, but a 550 to MAIL or a 535 to AUTH would meet
// every message alike, so it counts against the relay. A refusal after the mail's text still
// belongs to DATA. An empty command stands for the greeting, where a 421 is temporary.
SendResult ClassifyRefusal(const std::string& command, int replyCode) {
    bool aboutMessage = command == "RCPT" || command == "DATA";
    if (replyCode >= 400 && replyCode <= 499 &&
        (aboutMessage || command.empty() || command == "MAIL")) {
        return SendResult::Temporary;
    }
    if (replyCode >= 500 && replyCode <= 599 && aboutMessage) {
        return SendResult::Permanent;
    }
    return SendResult::RelayProblem;
}

// Holds the handle with the buffers curl writes to by pointer. The destructor's body runs before
// the members are destroyed, so the trace of the closing QUIT still finds exchange.
struct SmtpClient::Session {
    CURL* curl = nullptr;
    Exchange exchange;
    char error[CURL_ERROR_SIZE] = {};
    ~Session() {
        if (curl) {
            curl_easy_cleanup(curl); // QUIT, when a connection is open
        }
    }
};

SmtpClient::SmtpClient(const SmtpRelay& relay) : relay_(relay) {}

// Defined after Session, since destroying it needs the complete type.
SmtpClient::~SmtpClient() = default;

SendOutcome SmtpClient::Send(const MailMessage& message) {
    SendOutcome outcome;
    if (CleanAddress(relay_.from).empty() ||
        (!relay_.bounceAddress.empty() && CleanAddress(relay_.bounceAddress).empty())) {
        outcome.error = "no valid sender address";
        return outcome;
    }
    // Fails for good without asking the relay, as another try would meet the same address.
    if (CleanAddress(message.to).empty()) {
        outcome.result = SendResult::Permanent;
        outcome.error = "no valid recipient address";
        return outcome;
    }
    if (!session_) {
        InitializeCurlOnce();
        session_ = std::make_unique<Session>();
        session_->curl = curl_easy_init();
        if (!session_->curl) {
            // Dropped so that the next Send starts over instead of using a null handle.
            session_.reset();
            outcome.error = "the mail library could not start";
            return outcome;
        }
        SetSessionOptions(session_->curl, relay_, session_->exchange);
        curl_easy_setopt(session_->curl, CURLOPT_ERRORBUFFER, session_->error);
    }
    CURL* curl = session_->curl;
    RecipientList recipients;
    recipients.list = curl_slist_append(nullptr, ("<" + message.to + ">").c_str());
    Upload upload{FormatMessage(relay_.from, message)};
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.list);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.text.size()));
    session_->error[0] = '\0';
    // Without this, Trace would keep the previous message's refusal. The object is assigned in
    // place because curl holds its address.
    session_->exchange = Exchange{};
    CURLcode result = curl_easy_perform(curl);
    // curl does not copy the list, and the handle outlives it, so the pointer is withdrawn before
    // recipients frees it.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    if (result == CURLE_OK) {
        outcome.result = SendResult::Sent;
        return outcome;
    }
    const Exchange& exchange = session_->exchange;
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 400 && code <= 599) {
        outcome.replyCode = static_cast<int>(code);
        outcome.result = ClassifyRefusal(exchange.refusedCommand, outcome.replyCode);
        outcome.error = (exchange.refusedCommand.empty() ? "greeting" : exchange.refusedCommand) +
                        " refused: " + exchange.refusal;
    } else {
        // The error buffer has the particulars; when curl left it empty, the general text for the
        // result serves.
        outcome.error = session_->error[0] ? session_->error : curl_easy_strerror(result);
        if (result == CURLE_OPERATION_TIMEDOUT) {
            outcome.error = "no reply within " + std::to_string(relay_.timeoutSeconds) + " s (" +
                            outcome.error + ")";
        }
    }
    return outcome;
}

} // namespace voxserver
