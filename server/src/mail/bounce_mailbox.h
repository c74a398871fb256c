// The bounces that come back: delivery status notifications in a Maildir that the operator's
// mail system fills (the mailbox of the envelope sender, --bounce-address).
#pragma once
#include <string>

#include "mail/retry_schedule.h"

namespace voxserver {

class Database;

struct BounceRound {
    int read = 0;        // mails taken from new/
    int failures = 0;    // notifications that failed an outbox message
    int unmatched = 0;   // notifications or other mail naming no message of the outbox
    std::string problem; // the first mail that could not be read or moved, and why
};

// Reads each mail in maildir/new, marks the outbox message it reports failed (a "failed"
// notification), and moves the mail to maildir/cur as seen. A mail stays in new/ when the
// database cannot take its mark, for the next round.
BounceRound ReadBounces(Database& db, const std::string& maildir,
                        MailClock::time_point now = MailClock::now());

std::string DescribeBounces(const BounceRound& round);

} // namespace voxserver
