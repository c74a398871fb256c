/*
 * Works through the mails waiting in new/ one at a time: each is parsed by ReadDeliveryStatus,
 * marked by RecordBounce in a transaction of its own, then renamed into cur/. A mail the database
 * refused stays behind, so new/ itself is the list of work left. Counts and the first problem
 * gather in one BounceRound, which DescribeBounces turns into a line of text.
 */
#include "mail/bounce_mailbox.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "mail/bounce_reader.h"
#include "mail/outbox_marks.h"
#include "storage/database.h"

namespace voxserver {
namespace {

constexpr std::uintmax_t LargestMail = 16 * 1024 * 1024;

void Note(BounceRound& round, const std::string& problem) {
    if (round.problem.empty()) {
        round.problem = problem;
    }
}

// Marks what the mail reports; false when the database refused (the mail stays for later).
bool TakeMail(Database& db, const std::string& text, MailClock::time_point now,
              BounceRound& round) {
    std::optional<DeliveryStatus> status = ReadDeliveryStatus(text);
    // Other mail counts as handled; returning false would leave it in new/ to be read again each
    // round.
    if (!status) {
        ++round.unmatched;
        return true;
    }
    // Covers the outbox row and the entry in outbox_attempts together, so a bounce is kept whole
    // or tried again.
    Transaction transaction(db);
    if (!transaction.Began()) {
        return false;
    }
    std::string reason = "bounced: " + status->reason;
    BounceMark mark = RecordBounce(db, status->messageId, status->failed, reason, now);
    if (mark == BounceMark::NoSuchMessage) {
        ++round.unmatched;
        return true;
    }
    if (mark == BounceMark::DatabaseFailed) {
        return false;
    }
    round.failures += status->failed ? 1 : 0;
    return transaction.Commit();
}

} // namespace

BounceRound ReadBounces(Database& db, const std::string& maildir, MailClock::time_point now) {
    namespace fs = std::filesystem;
    BounceRound round;
    std::error_code error;
    fs::directory_iterator entries(fs::path(maildir) / "new", error);
    if (error) {
        Note(round, maildir + "/new: " + error.message());
        return round;
    }
    for (const fs::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(".") || !entry.is_regular_file(error)) {
            continue;
        }
        std::string text;
        // The size is checked before the file is read into memory. A mail over 16 MiB still goes
        // to cur/, so it does not come back each round.
        if (entry.file_size(error) > LargestMail) {
            Note(round, name + ": larger than a bounce, left unread");
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (!TakeMail(db, text, now, round)) {
                Note(round, name + ": the database is busy, tried again next round");
                continue;
            }
        }
        ++round.read;
        // The ending :2,S marks a seen mail in a Maildir: new/123.host becomes cur/123.host:2,S.
        fs::rename(entry.path(), fs::path(maildir) / "cur" / (name + ":2,S"), error);
        if (error) {
            Note(round, name + ": not moved to cur/: " + error.message());
        }
    }
    return round;
}

std::string DescribeBounces(const BounceRound& round) {
    std::string line = std::to_string(round.read) + " read, " + std::to_string(round.failures) +
                       " failed a message, " + std::to_string(round.unmatched) + " named none";
    if (!round.problem.empty()) {
        line += " (" + round.problem + ")";
    }
    return line;
}

} // namespace voxserver
