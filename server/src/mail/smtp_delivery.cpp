#include "mail/smtp_delivery.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include "mail/outbox_marks.h"
#include "mail/smtp_client.h"
#include "storage/database.h"

namespace voxserver {
namespace {

struct OutboxRow {
    int64_t id;
    int64_t refusals;
    MailMessage message;
};

// The columns RowOf reads, from the messages due at ?1.
constexpr char DueMessages[] =
    "SELECT id, recipient_address, recipient_name, reply_to, subject, body, temporary_failures, "
    "message_id FROM outbox WHERE sent_at IS NULL AND failed_at IS NULL "
    "AND (next_attempt_at IS NULL OR next_attempt_at <= ?1) ";

OutboxRow RowOf(const Statement& due) {
    OutboxRow row{due.Int(0),
                  due.Int(6),
                  {due.Text(1), due.Text(2), due.Text(3), due.Text(4), due.Text(5), due.Text(7)}};
    return row;
}

// A Message-ID no one outside can guess, so that only a real bounce names the message.
std::string NewHeaderId(int64_t id, const std::string& from) {
    std::random_device random;
    char tag[17];
    std::snprintf(tag, sizeof tag, "%08x%08x", random(), random());
    size_t at = from.find('@');
    std::string domain = at == std::string::npos ? "@voxserver" : from.substr(at);
    return "<" + std::to_string(id) + "." + tag + domain + ">";
}

OutboxAttempt Send(SmtpClient& client, const SmtpRelay& relay, OutboxRow& row) {
    if (row.message.messageId.empty()) {
        row.message.messageId = NewHeaderId(row.id, relay.from);
    }
    return {row.id, row.refusals, row.message.messageId, client.Send(row.message)};
}

// Records the attempt and counts it; false when the round should end (the relay failed as a
// whole, or the database did).
bool MarkAndCount(Database& db, const OutboxAttempt& attempt, MailClock::time_point now,
                  DeliveryReport& report) {
    bool failedForGood = false;
    bool marked = RecordAttempt(db, attempt, now, failedForGood);
    if (attempt.outcome.Sent()) {
        report.sent += 1;
    } else if (report.failed++ == 0) {
        report.firstFailure =
            "message " + std::to_string(attempt.messageId) + ": " + attempt.outcome.error;
    }
    report.failedForGood += failedForGood ? 1 : 0;
    return marked && attempt.outcome.result != SendResult::RelayProblem;
}

// How long a message another server claimed waits before it may be taken again: that server
// died between its claim and its record (the longest a sending takes, and then some).
constexpr auto ClaimLease = std::chrono::minutes(10);

// Takes the next message due after `after` for this deliverer: its row locked (rows another
// server holds are passed over, and so are those another server claimed within the lease), the
// claim written and committed before the relay is spoken to.
std::optional<OutboxRow> Claim(Database& db, const DeliveryState& state, int64_t after,
                               MailClock::time_point now) {
    static const std::string nextDue =
        std::string(DueMessages) +
        "AND (sending_by IS NULL OR sending_by = ?3 OR sending_at < ?4) AND id > ?2 "
        "ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED";
    Transaction transaction(db);
    if (!transaction.Began()) {
        return std::nullopt;
    }
    Statement next(db, nextDue.c_str());
    next.Bind(1, UtcText(now)).Bind(2, after).Bind(3, state.claimant);
    next.Bind(4, UtcText(now - ClaimLease));
    if (!next.Step()) {
        return std::nullopt;
    }
    OutboxRow row = RowOf(next);
    next.Reset();
    Statement claim(db, "UPDATE outbox SET sending_at = ?2, sending_by = ?3 WHERE id = ?1");
    if (!claim.Bind(1, row.id).Bind(2, UtcText(now)).Bind(3, state.claimant).Run() ||
        !transaction.Commit()) {
        return std::nullopt;
    }
    return row;
}

// Locks a message this deliverer claimed, unless it is gone (its voter forgotten) or its
// attempt already recorded.
bool LockClaimed(Database& db, const DeliveryState& state, int64_t id) {
    Statement held(db, "SELECT id FROM outbox WHERE id = ? AND sending_by = ? AND "
                       "sent_at IS NULL AND failed_at IS NULL FOR UPDATE");
    return held.Bind(1, id).Bind(2, state.claimant).Step();
}

// Records the attempts whose commit the database lost, before anything is sent again; false
// while it still cannot.
bool RecordUnrecorded(Database& db, DeliveryState& state, MailClock::time_point now,
                      DeliveryReport& report) {
    while (!state.unrecorded.empty()) {
        const OutboxAttempt& attempt = state.unrecorded.back();
        Transaction transaction(db);
        if (!transaction.Began()) {
            return false;
        }
        bool failedForGood = false;
        if (LockClaimed(db, state, attempt.messageId) &&
            !RecordAttempt(db, attempt, now, failedForGood)) {
            return false;
        }
        if (!transaction.Commit()) {
            return false;
        }
        report.failedForGood += failedForGood ? 1 : 0;
        state.unrecorded.pop_back();
    }
    return true;
}

// Several servers may deliver from one PostgreSQL database at once: each message is claimed
// (committed), then sent and marked in a transaction of its own with its row locked, so that
// erasing its voter waits for it. An attempt whose commit fails is kept and recorded once the
// database is back; its claim keeps every other server from sending it meanwhile.
DeliveryReport DeliverShared(Database& db, SmtpClient& client, const SmtpRelay& relay, int limit,
                             MailClock::time_point now, DeliveryState& state) {
    DeliveryReport report;
    if (!RecordUnrecorded(db, state, now, report)) {
        return report;
    }
    int64_t after = 0; // a message that fails waits for a later round
    for (int n = 0; n < limit; ++n) {
        std::optional<OutboxRow> row = Claim(db, state, after, now);
        if (!row) {
            break;
        }
        after = row->id;
        Transaction transaction(db);
        if (!transaction.Began() || !LockClaimed(db, state, row->id)) {
            continue;
        }
        OutboxAttempt attempt = Send(client, relay, *row);
        bool goOn = MarkAndCount(db, attempt, now, report);
        if (!transaction.Commit()) {
            state.unrecorded.push_back(attempt);
            break;
        }
        if (!goOn) {
            break;
        }
    }
    return report;
}

// Marks a message read earlier as being sent, unless it is gone (its voter forgotten) or sent
// meanwhile; erasing a voter's data waits for the messages so marked.
bool MarkSending(Database& db, int64_t id) {
    Statement mark(db, "UPDATE outbox SET sending_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now') "
                       "WHERE id = ? AND sent_at IS NULL AND failed_at IS NULL");
    return mark.Bind(1, id).Run() && db.Changes() == 1;
}

} // namespace

std::string NewClaimant() {
    std::random_device random;
    char claimant[17];
    std::snprintf(claimant, sizeof claimant, "%08x%08x", random(), random());
    return claimant;
}

DeliveryReport DeliverOutbox(Database& db, const SmtpRelay& relay, int limit,
                             MailClock::time_point now) {
    DeliveryState state;
    return DeliverOutbox(db, relay, limit, state, now);
}

DeliveryReport DeliverOutbox(Database& db, const SmtpRelay& relay, int limit, DeliveryState& state,
                             MailClock::time_point now) {
    SmtpClient client(relay);
    if (db.Kind() == Engine::Postgres) {
        return DeliverShared(db, client, relay, limit, now, state);
    }
    // One server per SQLite file: the messages are read first, so that no write lock is held
    // while the relay answers.
    std::vector<OutboxRow> rows;
    {
        const std::string due = std::string(DueMessages) + "ORDER BY id LIMIT ?2";
        Statement rowsDue(db, due.c_str());
        rowsDue.Bind(1, UtcText(now)).Bind(2, int64_t{limit});
        while (rowsDue.Step()) {
            rows.push_back(RowOf(rowsDue));
        }
    }
    DeliveryReport report;
    for (OutboxRow& row : rows) {
        if (!MarkSending(db, row.id)) {
            continue;
        }
        OutboxAttempt attempt = Send(client, relay, row);
        Transaction transaction(db); // the mark and its attempt together
        bool goOn = transaction.Began() && MarkAndCount(db, attempt, now, report);
        if (!transaction.Commit() || !goOn) {
            break;
        }
    }
    return report;
}

std::string DescribeDelivery(const DeliveryReport& report) {
    std::string line =
        std::to_string(report.sent) + " sent, " + std::to_string(report.failed) + " failed";
    if (report.failedForGood) {
        line += ", " + std::to_string(report.failedForGood) + " of them for good";
    }
    if (report.failed) {
        line += " (" + report.firstFailure + ")";
    }
    return line;
}

} // namespace voxserver
