// Reading a delivery status notification (RFC 3464: a multipart/report of report-type
// delivery-status, which returns the original message or its headers) through GMime.
#pragma once
#include <optional>
#include <string>

namespace voxserver {

struct DeliveryStatus {
    std::string messageId; // the original message's Message-ID, with its angle brackets
    bool failed = false;   // a recipient's Action is "failed" (else "delayed" or another)
    std::string reason;    // "5.1.1 smtp; 550 5.1.1 <x@y>: user unknown": Status, Diagnostic-Code
};

// Nothing for any mail that is not such a notification, or that names no original message.
std::optional<DeliveryStatus> ReadDeliveryStatus(const std::string& mail);

} // namespace voxserver
