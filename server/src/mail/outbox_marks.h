// What happened to an outbox message, written on its row and kept in outbox_attempts: a
// message is waiting (sent_at and failed_at empty; next_attempt_at, when set, says from when),
// sent, or failed (failed_at, with last_error saying why; a bounce fails a sent message).
#pragma once
#include <cstdint>
#include <string>

#include "mail/retry_schedule.h"
#include "mail/smtp_client.h"

namespace voxserver {

class Database;

struct OutboxAttempt {
    int64_t messageId;      // the outbox row
    int64_t refusalsBefore; // its temporary refusals so far
    std::string headerId;   // the Message-ID it is sent with
    SendOutcome outcome;
};

// Marks the row after the relay's final reply (or failure), inside the caller's transaction;
// false when the database refused.
// Sets failedForGood when the message will not be tried again.
bool RecordAttempt(Database& db, const OutboxAttempt& attempt, MailClock::time_point now,
                   bool& failedForGood);

// A delivery status notification for the message sent with headerId: action "failed" fails
// it with reason; another action ("delayed") only keeps the note.
enum class BounceMark { Marked, NoSuchMessage, DatabaseFailed };
BounceMark RecordBounce(Database& db, const std::string& headerId, bool failed,
                        const std::string& reason, MailClock::time_point now);

} // namespace voxserver
