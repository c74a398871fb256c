#include "votes/confirmations.h"

#include <sodium.h>

#include <ctime>
#include <map>

#include "storage/database.h"
#include "votes/sodium_text.h"
#include "votes/vote_store.h"

namespace voxserver {
namespace {

constexpr size_t TokenBytes = 32;

std::string ConfirmationMailBody(const ConfirmationSettings& settings, const std::string& token,
                                 const VoteSubmission& vote, const std::string& title) {
    std::string first = vote.first.empty() ? "friend" : vote.first;
    return "Dear " + first + ",\n\nthank you for your " + vote.vote + " vote on \"" + title +
           "\".\n\nNarvel forwards a vote to its recipients only once the voter has confirmed "
           "it. Please open this link and press the button on the page to confirm your vote:\n\n" +
           settings.publicUrl + ConfirmPath + "?t=" + token + "\n\nThe link is valid for " +
           std::to_string(settings.tokenLifetime / 3600) +
           " hours and confirms the votes the page lists (any further vote you make before "
           "confirming is listed there too). If you did not vote, ignore this message: nothing "
           "is forwarded in your name.\n\nNarvel, through Voxtally\n";
}

// The votes selected ("confirmation_id = ?1" or "id = ?1"): counted as confirmed, their
// forwarding released.
bool Release(Database& db, const std::string& selected, int64_t id, std::string& error) {
    const std::string votes = "(SELECT id FROM votes WHERE " + selected + ")";
    const std::string steps[] = {
        "UPDATE votes SET confirmed = 1 WHERE " + selected + " AND confirmed = 0",
        "INSERT INTO outbox (vote_id, recipient_code, recipient_name, recipient_address, "
        "reply_to, subject, body) SELECT vote_id, recipient_code, recipient_name, "
        "recipient_address, reply_to, subject, body FROM held_outbox WHERE vote_id IN " +
            votes + " ORDER BY vote_id",
        "DELETE FROM held_outbox WHERE vote_id IN " + votes,
        "INSERT INTO web_form_messages (vote_id, recipient_code, recipient_name, web_form, "
        "subject, body) SELECT vote_id, recipient_code, recipient_name, web_form, subject, body "
        "FROM held_web_form_messages WHERE vote_id IN " +
            votes + " ORDER BY vote_id",
        "DELETE FROM held_web_form_messages WHERE vote_id IN " + votes,
    };
    for (const std::string& sql : steps) {
        Statement step(db, sql.c_str());
        if (!step.Bind(1, id).Run()) {
            error = "cannot release the confirmed votes: " + db.LastError();
            return false;
        }
    }
    return true;
}

std::vector<WaitingVote> VotesOf(Database& db, int64_t id) {
    std::vector<WaitingVote> votes;
    Statement rows(db, "SELECT v.question_code, i.title, v.vote FROM votes v JOIN items i ON "
                       "i.id = v.item_id WHERE v.confirmation_id = ? ORDER BY v.id");
    rows.Bind(1, id);
    while (rows.Step()) {
        votes.push_back({rows.Text(0), rows.Text(1), rows.Text(2)});
    }
    return votes;
}

} // namespace

std::string NewConfirmationToken() {
    if (!SodiumReady()) {
        return "";
    }
    unsigned char token[TokenBytes];
    randombytes_buf(token, sizeof token);
    return HexOf(token, sizeof token);
}

std::string ConfirmationTokenHash(std::string_view token) {
    unsigned char bytes[TokenBytes];
    size_t length = 0;
    if (!SodiumReady() || token.size() != 2 * TokenBytes ||
        sodium_hex2bin(bytes, sizeof bytes, token.data(), token.size(), nullptr, &length,
                       nullptr) != 0 ||
        length != TokenBytes) {
        return "";
    }
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, bytes, sizeof bytes, nullptr, 0);
    return HexOf(hash, sizeof hash);
}

bool ReadConfirmationLink(std::string_view link, int64_t& id, std::string& hash) {
    size_t dash = link.find('-');
    std::string_view number = link.substr(0, dash);
    if (dash == std::string_view::npos || number.empty() || number.size() > 18 ||
        number.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    id = std::stoll(std::string(number));
    hash = ConfirmationTokenHash(link.substr(dash + 1));
    return !hash.empty();
}

std::string UtcText(int64_t seconds) {
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

bool SenderTrusted(Database& db, const ConfirmationSettings& settings, const std::string& email,
                   int64_t now, bool& trusted, std::string& error) {
    trusted = false;
    if (settings.trustPeriod <= 0) {
        return true;
    }
    Statement& trust =
        db.Cached("SELECT 1 FROM trusted_senders WHERE email = ? AND confirmed_at > ?");
    trusted = trust.Bind(1, email).Bind(2, UtcText(now - settings.trustPeriod)).Step();
    bool failed = trust.Failed();
    trust.Reset();
    if (failed) {
        error = "cannot read the trusted senders: " + db.LastError();
    }
    return !failed;
}

namespace {

// One voter's votes waiting for their link, and what the e-mail names: the first of them.
struct WaitingVoter {
    VoteSubmission vote;
    std::string title;
    std::vector<int64_t> votes;
};

constexpr char WaitingSql[] =
    "SELECT v.id, v.email, v.hon, v.first, v.last, v.vote, i.title FROM votes v "
    "JOIN items i ON i.id = v.item_id WHERE v.confirmed = 0 AND v.confirmation_id IS NULL "
    "ORDER BY v.id LIMIT ?";
// On PostgreSQL the votes are held until linked: forgetting their voter meanwhile waits, and
// then finds the link to erase.
constexpr char WaitingForUpdateSql[] =
    "SELECT v.id, v.email, v.hon, v.first, v.last, v.vote, i.title FROM votes v "
    "JOIN items i ON i.id = v.item_id WHERE v.confirmed = 0 AND v.confirmation_id IS NULL "
    "ORDER BY v.id LIMIT ? FOR UPDATE OF v";
constexpr char OpenLinkSql[] =
    "SELECT c.id FROM votes v JOIN confirmations c ON c.id = v.confirmation_id "
    "WHERE v.email = ? AND c.confirmed_at IS NULL AND c.expires_at > ? ORDER BY c.id DESC LIMIT 1";
constexpr char NewLinkSql[] = "INSERT INTO confirmations (token_hash, email, created_at, "
                              "expires_at) VALUES (?, ?, ?, ?) RETURNING id";
constexpr char LinkMailSql[] =
    "INSERT INTO outbox (vote_id, recipient_code, recipient_name, recipient_address, reply_to, "
    "subject, body, purpose) VALUES (?, '', ?, ?, '', ?, ?, 'confirmation')";
constexpr char AttachSql[] = "UPDATE votes SET confirmation_id = ? WHERE id = ?";
// Held for the job's transaction: the servers of one PostgreSQL database link one at a time.
constexpr char LinkLockSql[] =
    "SELECT CASE WHEN pg_try_advisory_xact_lock(7386024) THEN 1 ELSE 0 END";

// The oldest votes waiting, by voter in the order they came; count: the votes read.
bool ReadWaiting(Database& db, size_t max, std::vector<WaitingVoter>& voters, size_t& count,
                 std::string& error) {
    Statement& rows = db.Cached(db.Kind() == Engine::Postgres ? WaitingForUpdateSql : WaitingSql);
    rows.Bind(1, static_cast<int64_t>(max));
    std::map<std::string, size_t> byEmail;
    while (rows.Step()) {
        ++count;
        auto [found, added] = byEmail.try_emplace(rows.Text(1), voters.size());
        if (added) {
            WaitingVoter voter;
            voter.vote.email = rows.Text(1);
            voter.vote.hon = rows.Text(2);
            voter.vote.first = rows.Text(3);
            voter.vote.last = rows.Text(4);
            voter.vote.vote = rows.Text(5);
            voter.title = rows.Text(6);
            voters.push_back(std::move(voter));
        }
        voters[found->second].votes.push_back(rows.Int(0));
    }
    bool failed = rows.Failed();
    rows.Reset();
    if (failed) {
        error = "cannot read the votes waiting for their link: " + db.LastError();
    }
    return !failed;
}

// The voter's open confirmation; 0 when none.
bool OpenLinkOf(Database& db, const std::string& email, int64_t now, int64_t& id,
                std::string& error) {
    Statement& open = db.Cached(OpenLinkSql);
    id = open.Bind(1, email).Bind(2, UtcText(now)).Step() ? open.Int(0) : 0;
    bool failed = open.Failed();
    open.Reset();
    if (failed) {
        error = "cannot read the confirmations: " + db.LastError();
    }
    return !failed;
}

// A new link for the voter, and the one e-mail that carries it.
bool OpenLink(Database& db, const ConfirmationSettings& settings, const WaitingVoter& voter,
              int64_t now, int64_t& id, std::string& error) {
    std::string token = NewConfirmationToken();
    if (token.empty()) {
        error = "no random source for the confirmation token";
        return false;
    }
    Statement& insert = db.Cached(NewLinkSql);
    insert.Bind(1, ConfirmationTokenHash(token)).Bind(2, voter.vote.email).Bind(3, UtcText(now));
    if (!insert.Bind(4, UtcText(now + settings.tokenLifetime)).Step()) {
        error = "cannot store the confirmation: " + db.LastError();
        return false;
    }
    id = insert.Int(0);
    insert.Reset();
    std::string link = std::to_string(id) + "-" + token;
    Statement& mail = db.Cached(LinkMailSql);
    if (!mail.Bind(1, voter.votes.front())
             .Bind(2, VoterName(voter.vote))
             .Bind(3, voter.vote.email)
             .Bind(4, "Please confirm your vote")
             .Bind(5, ConfirmationMailBody(settings, link, voter.vote, voter.title))
             .Run()) {
        error = "cannot queue the confirmation e-mail: " + db.LastError();
        return false;
    }
    return true;
}

bool LinkVoter(Database& db, const ConfirmationSettings& settings, const WaitingVoter& voter,
               int64_t now, std::string& error) {
    bool trusted = false;
    if (!SenderTrusted(db, settings, voter.vote.email, now, trusted, error)) {
        return false;
    }
    for (int64_t vote : voter.votes) {
        if (trusted && !Release(db, "id = ?1", vote, error)) {
            return false;
        }
    }
    int64_t link = 0;
    if (trusted) {
        return true;
    }
    if (!OpenLinkOf(db, voter.vote.email, now, link, error)) {
        return false;
    }
    if (link == 0 && !OpenLink(db, settings, voter, now, link, error)) {
        return false;
    }
    for (int64_t vote : voter.votes) {
        if (!db.Cached(AttachSql).Bind(1, link).Bind(2, vote).Run()) {
            error = "cannot attach the vote to its confirmation: " + db.LastError();
            return false;
        }
    }
    return true;
}

} // namespace

LinkRound LinkWaitingVotes(Database& db, const ConfirmationSettings& settings, int64_t now,
                           size_t max, std::string& error) {
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = "cannot lock the database: " + db.LastError();
        return LinkRound::Failed;
    }
    if (db.Kind() == Engine::Postgres) {
        Statement lock(db, LinkLockSql);
        if (!lock.Step() || lock.Int(0) == 0) {
            error = lock.Failed() ? "cannot lock the links: " + db.LastError() : "";
            return lock.Failed() ? LinkRound::Failed : LinkRound::Busy;
        }
    }
    std::vector<WaitingVoter> voters;
    size_t count = 0;
    if (!ReadWaiting(db, max, voters, count, error)) {
        return LinkRound::Failed;
    }
    for (const WaitingVoter& voter : voters) {
        if (!LinkVoter(db, settings, voter, now, error)) {
            return LinkRound::Failed;
        }
    }
    if (count > 0 && !transaction.Commit()) {
        error = "cannot commit the links: " + db.LastError();
        return LinkRound::Failed;
    }
    return count == max ? LinkRound::More : LinkRound::Done;
}

ConfirmationView LookUpConfirmation(Database& db, std::string_view link, int64_t now) {
    ConfirmationView view;
    int64_t id = 0;
    std::string hash;
    if (!ReadConfirmationLink(link, id, hash)) {
        return view;
    }
    Statement find(db, "SELECT id, expires_at, confirmed_at FROM confirmations "
                       "WHERE id = ? AND token_hash = ?");
    if (!find.Bind(1, id).Bind(2, hash).Step()) {
        view.state = find.Failed() ? ConfirmationState::Failed : ConfirmationState::Unknown;
        return view;
    }
    if (!find.IsNull(2)) {
        view.state = ConfirmationState::Used;
        view.confirmedAt = find.Text(2);
    } else if (find.Text(1) <= UtcText(now)) {
        view.state = ConfirmationState::Expired;
    } else {
        view.state = ConfirmationState::Open;
    }
    find.Reset();
    view.votes = VotesOf(db, id);
    return view;
}

ConfirmationView Confirm(Database& db, std::string_view link, int64_t now, std::string& error) {
    int64_t id = 0;
    std::string hash;
    if (!ReadConfirmationLink(link, id, hash)) {
        return {};
    }
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = "cannot lock the database: " + db.LastError();
        return {ConfirmationState::Failed, {}, ""};
    }
    // Only one request takes the link, on whichever server: the row changes once.
    Statement take(db, "UPDATE confirmations SET confirmed_at = ? WHERE id = ? AND token_hash = ? "
                       "AND confirmed_at IS NULL AND expires_at > ? RETURNING email");
    std::string nowText = UtcText(now);
    if (!take.Bind(1, nowText).Bind(2, id).Bind(3, hash).Bind(4, nowText).Step()) {
        if (take.Failed()) {
            error = "cannot confirm: " + db.LastError();
            return {ConfirmationState::Failed, {}, ""};
        }
        take.Reset();
        return LookUpConfirmation(db, link, now);
    }
    std::string email = take.Text(0);
    take.Reset();
    Statement trust(db, "INSERT INTO trusted_senders (email, confirmed_at) VALUES (?, ?) "
                        "ON CONFLICT (email) DO UPDATE SET confirmed_at = excluded.confirmed_at");
    if (!Release(db, "confirmation_id = ?1", id, error) ||
        !trust.Bind(1, email).Bind(2, nowText).Run()) {
        if (error.empty()) {
            error = "cannot trust the sender: " + db.LastError();
        }
        return {ConfirmationState::Failed, {}, ""};
    }
    ConfirmationView view{ConfirmationState::Confirmed, VotesOf(db, id), nowText};
    if (!transaction.Commit()) {
        error = "cannot commit the confirmation: " + db.LastError();
        return {ConfirmationState::Failed, {}, ""};
    }
    return view;
}

} // namespace voxserver
