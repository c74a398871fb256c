// What reaches the mail code from outside: a mail in the bounce Maildir (anyone can send one) and
// the operator's relay address. Any bytes are read without a fault; a notification read names a
// message by a bracketed Message-ID and gives its reason on one line; a relay read has a host, a
// port in range, and needs TLS unless its host is loopback.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "mail/bounce_reader.h"
#include "mail/smtp_relay.h"

using namespace voxserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (std::optional<DeliveryStatus> status = ReadDeliveryStatus(text)) {
        FUZZ_CHECK(status->messageId.size() >= 3);
        FUZZ_CHECK(status->messageId.front() == '<' && status->messageId.back() == '>');
        FUZZ_CHECK(status->reason.find_first_of("\r\n") == std::string::npos);
    }
    SmtpRelay relay;
    std::string error;
    if (ParseRelay(text.substr(0, 300), relay, error)) {
        FUZZ_CHECK(!relay.host.empty());
        FUZZ_CHECK(relay.port >= 1 && relay.port <= 65535);
        FUZZ_CHECK(relay.requireTls == !IsLoopbackHost(relay.host));
    } else {
        FUZZ_CHECK(!error.empty());
    }
    return 0;
}
