#include "mail/smtp_delivery.h"

#include <cstdio>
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

// Several servers may deliver from one PostgreSQL database at once: each message is taken in a
// transaction of its own with its row locked (rows another server holds are passed over), sent,
// marked and committed, so no two servers send the same message.
DeliveryReport DeliverShared(Database& db, SmtpClient& client, const SmtpRelay& relay, int limit,
                             MailClock::time_point now) {
    const std::string nextDue =
        std::string(DueMessages) + "AND id > ?2 ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED";
    DeliveryReport report;
    int64_t after = 0; // a message that fails waits for a later round
    for (int n = 0; n < limit; ++n) {
        Transaction transaction(db);
        if (!transaction.Began()) {
            break;
        }
        Statement next(db, nextDue.c_str());
        next.Bind(1, UtcText(now)).Bind(2, after);
        if (!next.Step()) {
            break;
        }
        OutboxRow row = RowOf(next);
        next.Reset();
        after = row.id;
        bool goOn = MarkAndCount(db, Send(client, relay, row), now, report);
        if (!transaction.Commit() || !goOn) {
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

DeliveryReport DeliverOutbox(Database& db, const SmtpRelay& relay, int limit,
                             MailClock::time_point now) {
    SmtpClient client(relay);
    if (db.Kind() == Engine::Postgres) {
        return DeliverShared(db, client, relay, limit, now);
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
