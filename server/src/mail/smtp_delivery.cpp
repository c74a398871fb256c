#include "mail/smtp_delivery.h"

#include <vector>

#include "mail/smtp_client.h"
#include "storage/database.h"

namespace voxserver {
namespace {

struct OutboxRow {
    int64_t id;
    MailMessage message;
};

OutboxRow RowOf(const Statement& unsent) {
    return {unsent.Int(0),
            {unsent.Text(1), unsent.Text(2), unsent.Text(3), unsent.Text(4), unsent.Text(5)}};
}

// Sends one message and records the outcome on its row.
bool SendAndMark(Database& db, SmtpClient& client, const OutboxRow& row, DeliveryReport& report) {
    SendOutcome outcome = client.Send(row.message);
    Statement mark(db, outcome.sent ? "UPDATE outbox SET sent_at = strftime('%Y-%m-%dT%H:%M:%SZ', "
                                      "'now'), attempts = attempts + 1, last_error = '', "
                                      "sending_at = NULL WHERE id = ?"
                                    : "UPDATE outbox SET attempts = attempts + 1, last_error = ?2, "
                                      "sending_at = NULL WHERE id = ?1");
    mark.Bind(1, row.id);
    if (outcome.sent) {
        report.sent += 1;
    } else {
        mark.Bind(2, outcome.error);
        if (report.failed++ == 0) {
            report.firstFailure = "message " + std::to_string(row.id) + ": " + outcome.error;
        }
    }
    return mark.Run();
}

// Several servers may deliver from one PostgreSQL database at once: each message is taken in a
// transaction of its own with its row locked (rows another server holds are passed over), sent,
// marked and committed, so no two servers send the same message.
DeliveryReport DeliverShared(Database& db, SmtpClient& client, int limit) {
    DeliveryReport report;
    int64_t after = 0; // a message that fails waits for the next round
    for (int n = 0; n < limit; ++n) {
        Transaction transaction(db);
        if (!transaction.Began()) {
            break;
        }
        Statement next(db, "SELECT id, recipient_address, recipient_name, reply_to, subject, "
                           "body FROM outbox WHERE sent_at IS NULL AND id > ? ORDER BY id "
                           "LIMIT 1 FOR UPDATE SKIP LOCKED");
        next.Bind(1, after);
        if (!next.Step()) {
            break;
        }
        OutboxRow row = RowOf(next);
        after = row.id;
        if (!SendAndMark(db, client, row, report) || !transaction.Commit()) {
            break;
        }
    }
    return report;
}

// Marks a message read earlier as being sent, unless it is gone (its voter forgotten) or sent
// meanwhile; erasing a voter's data waits for the messages so marked.
bool MarkSending(Database& db, int64_t id) {
    Statement mark(db, "UPDATE outbox SET sending_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now') "
                       "WHERE id = ? AND sent_at IS NULL");
    return mark.Bind(1, id).Run() && db.Changes() == 1;
}

} // namespace

DeliveryReport DeliverOutbox(Database& db, const SmtpRelay& relay, int limit) {
    SmtpClient client(relay);
    if (db.Kind() == Engine::Postgres) {
        return DeliverShared(db, client, limit);
    }
    // One server per SQLite file: the messages are read first, so that no write lock is held
    // while the relay answers.
    std::vector<OutboxRow> rows;
    {
        Statement unsent(db, "SELECT id, recipient_address, recipient_name, reply_to, subject, "
                             "body FROM outbox WHERE sent_at IS NULL ORDER BY id LIMIT ?");
        unsent.Bind(1, int64_t{limit});
        while (unsent.Step()) {
            rows.push_back(RowOf(unsent));
        }
    }
    DeliveryReport report;
    for (const OutboxRow& row : rows) {
        if (MarkSending(db, row.id)) {
            SendAndMark(db, client, row, report);
        }
    }
    return report;
}

std::string DescribeDelivery(const DeliveryReport& report) {
    std::string line =
        std::to_string(report.sent) + " sent, " + std::to_string(report.failed) + " failed";
    if (report.failed) {
        line += " (" + report.firstFailure + ")";
    }
    return line;
}

} // namespace voxserver
