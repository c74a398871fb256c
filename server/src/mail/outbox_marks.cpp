/*
 * Writes what happened to a message in two places: its present state on the outbox row and a
 * further entry in outbox_attempts. RecordAttempt serves the sending side, and RecordBounce the
 * notifications that arrive later, found by the Message-ID stored with the attempt. Neither opens
 * a transaction, so their statements hold together only within the caller's.
 */
#include "mail/outbox_marks.h"

#include "storage/database.h"

namespace voxserver {
namespace {

bool AddAttempt(Database& db, int64_t messageId, MailClock::time_point now, const char* outcome,
                int replyCode, const std::string& reason) {
    Statement add(db, "INSERT INTO outbox_attempts (outbox_id, attempted_at, outcome, reply_code, "
                      "reason) VALUES (?, ?, ?, ?, ?)");
    add.Bind(1, messageId).Bind(2, UtcText(now)).Bind(3, outcome);
    add.Bind(4, int64_t{replyCode}).Bind(5, reason);
    return add.Run();
}

const char* OutcomeName(SendResult result) {
    switch (result) {
    case SendResult::Sent:
        return "sent";
    case SendResult::Temporary:
        return "temporary";
    case SendResult::Permanent:
        return "permanent";
    case SendResult::RelayProblem:
        break;
    }
    return "relay";
}

} // namespace

bool RecordAttempt(Database& db, const OutboxAttempt& attempt, MailClock::time_point now,
                   bool& failedForGood) {
    const SendOutcome& outcome = attempt.outcome;
    std::string at = UtcText(now);
    std::string reason = outcome.error;
    std::optional<MailClock::time_point> retry;
    failedForGood = outcome.result == SendResult::Permanent;
    if (outcome.result == SendResult::Temporary) {
        // refusalsBefore leaves this refusal out: 0 makes it the first, with a wait of 1 minute,
        // while 5 makes it the sixth, which has no wait left, so the message fails.
        retry = NextAttempt(static_cast<int>(attempt.refusalsBefore) + 1, now);
        if (!retry) {
            failedForGood = true;
            reason +=
                " (given up after " + std::to_string(attempt.refusalsBefore + 1) + " refusals)";
        }
    }
    // Unbound parameters are NULL: a time not set stays empty.
    Statement mark(db, "UPDATE outbox SET attempts = attempts + 1, last_attempt_at = ?2, "
                       "message_id = ?3, last_error = ?4, sent_at = ?5, failed_at = ?6, "
                       "next_attempt_at = ?7, temporary_failures = temporary_failures + ?8, "
                       "sending_at = NULL, sending_by = NULL WHERE id = ?1");
    mark.Bind(1, attempt.messageId).Bind(2, at).Bind(3, attempt.headerId).Bind(4, reason);
    // A relay problem sets none of the three times: the message stays waiting with no time to wait
    // for, and temporary_failures does not grow.
    if (outcome.Sent()) {
        mark.Bind(5, at);
    }
    if (failedForGood) {
        mark.Bind(6, at);
    }
    if (retry) {
        mark.Bind(7, UtcText(*retry));
    }
    mark.Bind(8, int64_t{outcome.result == SendResult::Temporary ? 1 : 0});
    return mark.Run() && AddAttempt(db, attempt.messageId, now, OutcomeName(outcome.result),
                                    outcome.replyCode, outcome.error);
}

BounceMark RecordBounce(Database& db, const std::string& headerId, bool failed,
                        const std::string& reason, MailClock::time_point now) {
    Statement find(db, "SELECT id FROM outbox WHERE message_id = ?");
    find.Bind(1, headerId);
    // Step is false both for no row and for an error. The difference matters to TakeMail, which
    // lets the mail go in the first case and keeps it in the second.
    if (!find.Step()) {
        return find.Failed() ? BounceMark::DatabaseFailed : BounceMark::NoSuchMessage;
    }
    int64_t id = find.Int(0);
    // The id is copied by now, so the lookup can end before the same table is updated.
    find.Reset();
    if (failed) {
        // sent_at stays as it was; failed_at alone makes the report count the message as failed.
        Statement mark(db, "UPDATE outbox SET failed_at = ?2, last_error = ?3, "
                           "last_attempt_at = ?2, next_attempt_at = NULL WHERE id = ?1");
        mark.Bind(1, id).Bind(2, UtcText(now)).Bind(3, reason);
        if (!mark.Run()) {
            return BounceMark::DatabaseFailed;
        }
    }
    return AddAttempt(db, id, now, failed ? "bounced" : "delayed", 0, reason)
               ? BounceMark::Marked
               : BounceMark::DatabaseFailed;
}

} // namespace voxserver
