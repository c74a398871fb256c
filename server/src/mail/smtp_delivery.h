// Delivery of the outbox to the SMTP relay: each message is marked sent only once the relay has
// accepted it (its final reply to the message); a failure counts an attempt and keeps its
// reason, and the message waits for the next round.
#pragma once
#include <string>

#include "mail/smtp_relay.h"

namespace voxserver {

class Database;

struct DeliveryReport {
    int sent = 0;
    int failed = 0;
    std::string firstFailure; // "message ID: reason" of the round's first failure
};

// Sends up to limit unsent outbox messages over one connection to the relay.
DeliveryReport DeliverOutbox(Database& db, const SmtpRelay& relay, int limit);

// One line for the server's log: "N sent, M failed", and the first failure's reason.
std::string DescribeDelivery(const DeliveryReport& report);

} // namespace voxserver
