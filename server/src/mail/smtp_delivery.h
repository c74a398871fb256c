// Delivery of the outbox to the SMTP relay: each message is marked only once the relay has
// given its final reply to it. A temporary refusal (4xx) tries the message again on the
// schedule of retry_schedule.h; a permanent one (5xx to its recipient or its content) fails it
// at once; a problem of the relay as a whole (no connection, no TLS, a refused login, a
// timeout) leaves it waiting and ends the round. Every attempt is kept (outbox_attempts).
#pragma once
#include <string>
#include <vector>

#include "mail/outbox_marks.h"
#include "mail/retry_schedule.h"
#include "mail/smtp_relay.h"

namespace voxserver {

class Database;

struct DeliveryReport {
    int sent = 0;
    int failed = 0;           // not sent in this round
    int failedForGood = 0;    // of those, not to be tried again
    std::string firstFailure; // "message ID: reason" of the round's first failure
};

// What one deliverer keeps from a round to the next on PostgreSQL: the mark it claims messages
// with, and the attempts whose record the database lost (it went away after the relay took the
// message), recorded first in the next round.
std::string NewClaimant();
struct DeliveryState {
    std::string claimant = NewClaimant();
    std::vector<OutboxAttempt> unrecorded;
};

// Sends up to limit messages that are due at now, over one connection to the relay.
DeliveryReport DeliverOutbox(Database& db, const SmtpRelay& relay, int limit,
                             MailClock::time_point now = MailClock::now());
// The same for a deliverer that goes on from round to round (the server's).
DeliveryReport DeliverOutbox(Database& db, const SmtpRelay& relay, int limit, DeliveryState& state,
                             MailClock::time_point now = MailClock::now());

// One line for the server's log: "N sent, M failed", and the first failure's reason.
std::string DescribeDelivery(const DeliveryReport& report);

} // namespace voxserver
