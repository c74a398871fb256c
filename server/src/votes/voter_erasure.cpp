#include "votes/voter_erasure.h"

#include <ctime>
#include <thread>
#include <vector>

#include "storage/audit.h"
#include "storage/database.h"
#include "votes/friend_hashes.h"

namespace voxserver {
namespace {

// What erasing one vote does, in order, and what each step counts.
struct ErasureStep {
    const char* sql; // one parameter: the vote's id
    int64_t ErasureCounts::*count;
};
constexpr ErasureStep VoteErasure[] = {
    {"DELETE FROM outbox WHERE vote_id = ? AND sent_at IS NULL AND failed_at IS NULL",
     &ErasureCounts::dropped},
    // A relay's or a bounce's reason may quote the message.
    {"UPDATE outbox_attempts SET reason = '' WHERE outbox_id IN "
     "(SELECT id FROM outbox WHERE vote_id = ?)",
     nullptr},
    // A confirmation e-mail went to the voter: nothing of it is the offices'.
    {"DELETE FROM outbox WHERE vote_id = ? AND purpose = 'confirmation'",
     &ErasureCounts::sentErased},
    {"UPDATE outbox SET reply_to = '', body = '', last_error = '' WHERE vote_id = ?",
     &ErasureCounts::sentErased},
    {"DELETE FROM web_form_messages WHERE vote_id = ?", &ErasureCounts::webForms},
    // The messages of a vote never confirmed, held back: dropped as waiting ones are.
    {"DELETE FROM held_outbox WHERE vote_id = ?", &ErasureCounts::dropped},
    {"DELETE FROM held_web_form_messages WHERE vote_id = ?", &ErasureCounts::webForms},
    {"DELETE FROM invitations WHERE vote_id = ?", &ErasureCounts::invitationsMade},
    // The address gives way to a mark unique per vote, as a vote's address must be.
    {"UPDATE votes SET email = 'erased-' || id, hon = '', first = '', last = '', addr = '', "
     "apt = '', city = '', phone = '', comments = '', "
     "erased_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now') WHERE id = ? AND erased_at IS NULL",
     &ErasureCounts::votes},
};

bool EraseVote(Database& db, int64_t id, ErasureCounts& counts, std::string& error) {
    for (const ErasureStep& step : VoteErasure) {
        Statement run(db, step.sql);
        if (!run.Bind(1, id).Run()) {
            error = "cannot erase vote " + std::to_string(id) + ": " + db.LastError();
            return false;
        }
        if (step.count) {
            counts.*step.count += db.Changes();
        }
    }
    return true;
}

// New invitations wait while a friend is being forgotten, so that none of the address slips in
// on another server between the deletion and the listing.
bool HoldInvitations(Database& db, std::string& error) {
    if (db.Kind() == Engine::Postgres &&
        !db.Exec("LOCK TABLE invitations IN SHARE ROW EXCLUSIVE MODE", &error)) {
        error = "cannot hold the invitations: " + error;
        return false;
    }
    return true;
}

// Deletes the invitations of address and lists it as never to be invited again.
bool ForgetAddress(Database& db, const std::string& address, ErasureCounts& counts,
                   std::string& error) {
    std::string key;
    if (!LoadFriendKey(db, key, error)) {
        return false;
    }
    Statement invited(db, "DELETE FROM invitations WHERE address = ?");
    if (!invited.Bind(1, address).Run()) {
        error = "cannot delete the invitations: " + db.LastError();
        return false;
    }
    counts.invitationsToThem += db.Changes();
    return ListFriend(db, key, address, FriendListing::Forgotten, error);
}

// The address's confirmation links, its trust and its counts against the bounds on votes.
bool ForgetSender(Database& db, const std::string& address, std::string& error) {
    static constexpr const char* Steps[] = {
        "DELETE FROM confirmations WHERE email = ?",
        "DELETE FROM trusted_senders WHERE email = ?",
        "DELETE FROM vote_counts WHERE bound = 'email-day' AND subject = ?",
    };
    for (const char* sql : Steps) {
        Statement step(db, sql);
        if (!step.Bind(1, address).Run()) {
            error = "cannot erase the sender's confirmations: " + db.LastError();
            return false;
        }
    }
    return true;
}

std::string CountsText(const ErasureCounts& c) {
    return "votes " + std::to_string(c.votes) + ", waiting messages dropped " +
           std::to_string(c.dropped) + ", sent messages erased " + std::to_string(c.sentErased) +
           ", web form messages " + std::to_string(c.webForms) + ", invitations made " +
           std::to_string(c.invitationsMade) + ", invitations received " +
           std::to_string(c.invitationsToThem);
}

// SQLite: the erased pages go from the log into the file (zeroed there, secure delete being
// on) and the log is emptied. True when the checkpoint went through.
bool ScrubFile(Database& db) {
    if (db.Kind() != Engine::Sqlite) {
        return true;
    }
    Statement checkpoint(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    return checkpoint.Step() && checkpoint.Int(0) == 0;
}

// PostgreSQL: a message another server is sending holds its row until it is marked sent. First
// every message of the address that no round is sending is held, at once, so that delivery
// passes over them from then on; only then are those being sent waited for. (Waiting first
// would hold the rows one by one behind the round, which would meanwhile take the next.)
bool HoldMessages(Database& db, const std::string& address, std::string& error) {
    if (db.Kind() != Engine::Postgres) {
        return true;
    }
    Statement idle(db, "SELECT o.id FROM outbox o JOIN votes v ON v.id = o.vote_id "
                       "WHERE v.email = ? ORDER BY o.id FOR UPDATE OF o SKIP LOCKED");
    Statement busy(db, "SELECT o.id FROM outbox o JOIN votes v ON v.id = o.vote_id "
                       "WHERE v.email = ? ORDER BY o.id FOR UPDATE OF o");
    if (!idle.Bind(1, address).Run() || !busy.Bind(1, address).Run()) {
        error = "cannot hold the voter's messages: " + db.LastError();
        return false;
    }
    return true;
}

// SQLite: a delivery round marks the message it is sending (a mark older than the longest a
// sending takes is that of a round that died).
constexpr char SendingMark[] = "o.sent_at IS NULL AND COALESCE(o.sending_at, '') > "
                               "strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-10 minutes')";

// SQLite: how many of the address's messages are being sent right now. The others are dropped
// at once (committed), so that the round takes none of them while its current one finishes.
int64_t SendingUnderWay(Database& db, Transaction& transaction, const std::string& address,
                        int64_t& dropped) {
    if (db.Kind() != Engine::Sqlite) {
        return 0;
    }
    std::string count = std::string("SELECT COUNT(*) FROM outbox o JOIN votes v ON v.id = "
                                    "o.vote_id WHERE v.email = ? AND ") +
                        SendingMark;
    Statement sending(db, count.c_str());
    if (!sending.Bind(1, address).Step() || sending.Int(0) == 0) {
        return 0;
    }
    int64_t underWay = sending.Int(0);
    sending.Reset();
    std::string drop = std::string("DELETE FROM outbox WHERE id IN (SELECT o.id FROM outbox o "
                                   "JOIN votes v ON v.id = o.vote_id WHERE v.email = ? AND "
                                   "o.sent_at IS NULL AND o.failed_at IS NULL AND NOT (") +
                       SendingMark + "))";
    Statement others(db, drop.c_str());
    if (others.Bind(1, address).Run()) {
        int64_t changes = db.Changes();
        if (transaction.Commit()) {
            dropped += changes;
        }
    }
    return underWay;
}

enum class Attempt { Done, Failed, SendingUnderWay };

// dropped: the waiting messages dropped by earlier attempts, counted in the outcome.
Attempt TryForget(Database& db, const std::string& address, bool votesToo, const std::string& actor,
                  int64_t& dropped, ForgetOutcome& outcome, std::string& error) {
    outcome = ForgetOutcome{};
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = "cannot lock the database: " + db.LastError();
        return Attempt::Failed;
    }
    if (votesToo && SendingUnderWay(db, transaction, address, dropped) > 0) {
        return Attempt::SendingUnderWay;
    }
    outcome.erased.dropped = dropped;
    // The messages first: holding them may wait for a relay, and new votes wait for the
    // invitations while they are held.
    if ((votesToo && !HoldMessages(db, address, error)) || !HoldInvitations(db, error)) {
        return Attempt::Failed;
    }
    std::vector<int64_t> votes;
    if (votesToo) {
        Statement ids(db, "SELECT id FROM votes WHERE email = ? ORDER BY id");
        ids.Bind(1, address);
        while (ids.Step()) {
            votes.push_back(ids.Int(0));
        }
        if (ids.Failed()) {
            error = "cannot read the votes: " + db.LastError();
            return Attempt::Failed;
        }
    }
    for (int64_t id : votes) {
        if (!EraseVote(db, id, outcome.erased, error)) {
            return Attempt::Failed;
        }
    }
    if (votesToo && !ForgetSender(db, address, error)) {
        return Attempt::Failed;
    }
    if (!ForgetAddress(db, address, outcome.erased, error) ||
        !RecordAudit(db,
                     {actor, "local", votesToo ? "voters forget" : "voters forget-friend",
                      CountsText(outcome.erased)},
                     error)) {
        return Attempt::Failed;
    }
    if (!transaction.Commit()) {
        error = "cannot commit: " + db.LastError();
        return Attempt::Failed;
    }
    return Attempt::Done;
}

// A message being sent cannot be called back: the erasure waits until it is marked sent (or
// failed), then drops every other waiting message.
bool Forget(Database& db, const std::string& email, bool votesToo, const std::string& actor,
            ForgetOutcome& outcome, std::string& error) {
    std::string address = StoredAddress(email);
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    Attempt attempt;
    int64_t dropped = 0;
    while ((attempt = TryForget(db, address, votesToo, actor, dropped, outcome, error)) ==
           Attempt::SendingUnderWay) {
        if (std::chrono::steady_clock::now() > giveUp) {
            error = "a message of this voter has been under way for two minutes; try again";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (attempt == Attempt::Failed) {
        return false;
    }
    outcome.fileScrubbed = ScrubFile(db);
    return true;
}

} // namespace

bool ForgetVoter(Database& db, const std::string& email, const std::string& actor,
                 ForgetOutcome& outcome, std::string& error) {
    return Forget(db, email, true, actor, outcome, error);
}

bool ForgetFriend(Database& db, const std::string& address, const std::string& actor,
                  ForgetOutcome& outcome, std::string& error) {
    return Forget(db, address, false, actor, outcome, error);
}

std::string RetentionCutoff(std::chrono::system_clock::time_point now, int days) {
    std::time_t moment = std::chrono::system_clock::to_time_t(now - std::chrono::hours(24) * days);
    std::tm utc{};
    gmtime_r(&moment, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

int64_t EraseExpiredVotes(Database& db, const std::string& cutoff, int limit, ErasureCounts& counts,
                          std::string& error) {
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = "cannot lock the database: " + db.LastError();
        return -1;
    }
    std::vector<int64_t> votes;
    Statement expired(db, "SELECT id FROM votes v WHERE erased_at IS NULL AND received_at < ? "
                          "AND NOT EXISTS (SELECT 1 FROM outbox o WHERE o.vote_id = v.id AND "
                          "o.sent_at IS NULL AND o.failed_at IS NULL) ORDER BY received_at "
                          "LIMIT ?");
    expired.Bind(1, cutoff).Bind(2, int64_t{limit});
    while (expired.Step()) {
        votes.push_back(expired.Int(0));
    }
    if (expired.Failed()) {
        error = "cannot find the expired votes: " + db.LastError();
        return -1;
    }
    ErasureCounts these;
    for (int64_t id : votes) {
        if (!EraseVote(db, id, these, error)) {
            return -1;
        }
    }
    if (!transaction.Commit()) {
        error = "cannot commit: " + db.LastError();
        return -1;
    }
    counts.votes += these.votes;
    counts.sentErased += these.sentErased;
    counts.webForms += these.webForms;
    counts.invitationsMade += these.invitationsMade;
    return static_cast<int64_t>(votes.size());
}

} // namespace voxserver
