// Erasing personal data: a voter's on request, a friend's address on request, and every vote's
// once it is older than the retention period and delivered. What stays of a vote is its
// anonymous part (question, answer, time, state and ZIP code, its districts through the ZIP
// code, the offices it went to), so tallies and the status page stay exactly as they were.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace voxserver {

class Database;

struct ErasureCounts {
    int64_t votes = 0;             // votes whose personal fields were erased
    int64_t dropped = 0;           // waiting messages dropped: they are never sent
    int64_t sentErased = 0;        // sent or failed messages: their text and the voter's address
    int64_t webForms = 0;          // web form messages deleted
    int64_t invitationsMade = 0;   // the friends' addresses the votes had given
    int64_t invitationsToThem = 0; // invitations of the address by other voters' votes
};

struct ForgetOutcome {
    ErasureCounts erased;
    // SQLite: the erased bytes are out of the file and its log as well (false while another
    // connection read through the checkpoint; the next checkpoint removes them).
    bool fileScrubbed = true;
};

// Erases what is stored about email in one transaction, lists the address as a friend never to
// invite, and writes the audit trail (actor, never what was erased). A message being sent right
// now by another server is waited for; every other waiting message is dropped.
bool ForgetVoter(Database& db, const std::string& email, const std::string& actor,
                 ForgetOutcome& outcome, std::string& error);
// Deletes the invitations of a friend's address and lists it: no vote invites it again.
bool ForgetFriend(Database& db, const std::string& address, const std::string& actor,
                  ForgetOutcome& outcome, std::string& error);

// How long personal fields are kept by default.
inline constexpr int RetentionDaysDefault = 365;
// The moment days before now, as votes store times.
std::string RetentionCutoff(std::chrono::system_clock::time_point now, int days);
// Erases the personal fields of up to limit votes received before cutoff whose messages are all
// sent or failed for good, in one transaction; the count erased (0: none left), or -1 with error
// set.
int64_t EraseExpiredVotes(Database& db, const std::string& cutoff, int limit, ErasureCounts& counts,
                          std::string& error);

} // namespace voxserver
