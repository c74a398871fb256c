/*
 * Summarises the outbox rows with the purpose 'forward' in two ways. LoadDeliveryReport counts
 * them by office code and address for PrintDeliveryReport, and BouncingAddresses goes through the
 * attempts to find addresses that keep failing.
 */
#include "mail/outbox_report.h"

#include "storage/database.h"

namespace voxserver {

std::vector<OfficeDelivery> LoadDeliveryReport(Database& db) {
    // The three sums do not overlap, because failed_at decides first: a message sent and then
    // bounced counts only as failed. An office whose address changed gets a row for each address,
    // and MAX picks one name where a group holds several. The reason comes from the message
    // attempted last among those with an error; COALESCE sorts messages without an attempt to the
    // end.
    Statement rows(db,
                   "SELECT recipient_code, MAX(recipient_name), recipient_address, "
                   "SUM(CASE WHEN sent_at IS NOT NULL AND failed_at IS NULL THEN 1 ELSE 0 END), "
                   "SUM(CASE WHEN sent_at IS NULL AND failed_at IS NULL THEN 1 ELSE 0 END), "
                   "SUM(CASE WHEN failed_at IS NOT NULL THEN 1 ELSE 0 END), "
                   "(SELECT last.last_error FROM outbox last WHERE last.recipient_code = "
                   "o.recipient_code AND last.recipient_address = o.recipient_address AND "
                   "last.purpose = 'forward' AND last.last_error <> '' ORDER BY "
                   "COALESCE(last.last_attempt_at, '') DESC, "
                   "last.id DESC LIMIT 1) "
                   // The voters' own confirmation e-mails are not an office's.
                   "FROM outbox o WHERE purpose = 'forward' GROUP BY recipient_code, "
                   "recipient_address "
                   "ORDER BY recipient_code, recipient_address");
    std::vector<OfficeDelivery> offices;
    while (rows.Step()) {
        offices.push_back({rows.Text(0), rows.Text(1), rows.Text(2), rows.Int(3), rows.Int(4),
                           rows.Int(5), rows.Text(6)});
    }
    return offices;
}

void PrintDeliveryReport(const std::vector<OfficeDelivery>& offices, std::ostream& out) {
    for (const OfficeDelivery& office : offices) {
        out << office.code << "  " << office.name << " <" << office.address << ">  sent "
            << office.sent << "  waiting " << office.waiting << "  failed " << office.failed;
        if (!office.lastReason.empty()) {
            out << "  last reason: " << office.lastReason;
        }
        out << "\n";
    }
}

std::set<std::string> BouncingAddresses(Database& db) {
    // Counts distinct messages, not attempts: one message refused and later bounced counts once,
    // so two failing messages stay below the limit of 3. A message given up after temporary
    // refusals has the outcome 'temporary' and does not count.
    Statement rows(db, "SELECT o.recipient_address FROM outbox_attempts a JOIN outbox o ON "
                       "o.id = a.outbox_id WHERE a.outcome IN ('permanent', 'bounced') AND "
                       "o.purpose = 'forward' "
                       "GROUP BY o.recipient_address HAVING COUNT(DISTINCT a.outbox_id) >= ?");
    rows.Bind(1, PermanentFailuresFlagged);
    std::set<std::string> addresses;
    while (rows.Step()) {
        addresses.insert(rows.Text(0));
    }
    return addresses;
}

} // namespace voxserver
