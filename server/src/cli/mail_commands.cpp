/*
 * Runs the outbox commands: one delivery round, one reading of bounces, and the report per office.
 * Each checks its options, opens the database, calls the mail code and prints a description of the
 * result. RelayFromOptions is also used by the serve command, so both accept the same relay
 * options.
 */
#include "cli/mail_commands.h"

#include <iostream>

#include "cli/command_support.h"
#include "mail/bounce_mailbox.h"
#include "mail/mail_message.h"
#include "mail/outbox_report.h"
#include "mail/smtp_delivery.h"
#include "mail/smtp_relay.h"
#include "storage/database.h"

namespace voxserver {

bool RelayFromOptions(const CommandLine& line, SmtpRelay& relay, std::string& error) {
    if (!ParseRelay(line.Text("smtp-relay"), relay, error)) {
        return false;
    }
    relay.from = line.Text("smtp-from");
    // ParseRelay does not see the sender, so a missing one has to be refused here.
    if (relay.from.empty()) {
        error = "--smtp-from gives the organisation's sender address";
        return false;
    }
    relay.caFile = line.Text("smtp-ca");
    relay.timeoutSeconds = static_cast<int>(line.Number("smtp-timeout"));
    relay.bounceAddress = line.Text("bounce-address");
    // Leaving the option out is allowed; a value is refused when CleanAddress makes nothing of it.
    if (!relay.bounceAddress.empty() && CleanAddress(relay.bounceAddress).empty()) {
        error = "--bounce-address is not an e-mail address";
        return false;
    }
    // Credentials come last, after the other relay options have passed.
    return LoadRelayCredentials(line.Text("smtp-user"), line.Text("smtp-password-file"), relay,
                                error);
}

int DeliverCommand(const CommandLine& line) {
    SmtpRelay relay;
    std::string error;
    if (!RelayFromOptions(line, relay, error)) {
        return Fail(error);
    }
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    DeliveryReport report = DeliverOutbox(*db, relay, static_cast<int>(line.Number("limit")));
    std::cout << DescribeDelivery(report) << "\n";
    // A round with failures ends with status 1 even if other messages were sent, so a scheduled
    // job notices.
    return report.failed ? 1 : 0;
}

int BouncesCommand(const CommandLine& line) {
    if (line.Text("bounce-maildir").empty()) {
        return Fail("outbox bounces needs --bounce-maildir DIR");
    }
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    BounceRound round = ReadBounces(*db, line.Text("bounce-maildir"));
    std::cout << DescribeBounces(round) << "\n";
    return round.problem.empty() ? 0 : 1;
}

int ReportCommand(const CommandLine& line) {
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    PrintDeliveryReport(LoadDeliveryReport(*db), std::cout);
    return 0;
}

} // namespace voxserver
