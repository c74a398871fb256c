#include "votes/confirmations.h"

#include <sodium.h>

#include <ctime>
#include <map>
#include <mutex>
#include <utility>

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
    bool trusted = false; // confirmed within the trust period: the votes go at once
    int64_t link = 0;     // the voter's open confirmation, or the one opened now
    std::string token;    // of the link opened now
};

// The oldest votes waiting (?1 of them) and their voters' state: trusted (?2: the oldest
// confirmation that still trusts), and the voter's open confirmation (?3: now), found through
// the voter's votes: a voter's link is opened only while none is open, so the newest is the one
// that can be. (Found by its id, so that no plan scans the confirmations for each vote; the
// MAX of an expression, so that none reads the index of the votes' links backwards for it.)
#define VOX_WAITING_SQL                                                                            \
    "SELECT v.id, v.email, v.hon, v.first, v.last, v.vote, i.title, "                              \
    "EXISTS (SELECT 1 FROM trusted_senders t WHERE t.email = v.email AND t.confirmed_at > ?2), "   \
    "COALESCE((SELECT c.id FROM confirmations c WHERE c.id = "                                     \
    "(SELECT MAX(COALESCE(o.confirmation_id, 0)) FROM votes o WHERE o.email = v.email) "           \
    "AND c.confirmed_at IS NULL AND c.expires_at > ?3), 0) "                                       \
    "FROM votes v JOIN items i ON i.id = v.item_id "                                               \
    "WHERE v.confirmed = 0 AND v.confirmation_id IS NULL ORDER BY v.id LIMIT ?1"
constexpr char WaitingSql[] = VOX_WAITING_SQL;
// On PostgreSQL the votes are held until linked: forgetting their voter meanwhile waits, and
// then finds the link to erase.
constexpr char WaitingForUpdateSql[] = VOX_WAITING_SQL " FOR UPDATE OF v";
#undef VOX_WAITING_SQL
// Held for the job's transaction: the servers of one PostgreSQL database link one at a time.
constexpr char LinkLockSql[] =
    "SELECT CASE WHEN pg_try_advisory_xact_lock(7386024) THEN 1 ELSE 0 END";

// The times a link step compares and writes, as text once for all its voters.
struct LinkTimes {
    std::string now;
    std::string expires;      // of a link opened now
    std::string trustedSince; // a confirmation after this one trusts its sender
};

LinkTimes LinkTimesAt(const ConfirmationSettings& settings, int64_t now) {
    // With no trust period no confirmation is recent enough: no time is after "~".
    return {UtcText(now), UtcText(now + settings.tokenLifetime),
            settings.trustPeriod > 0 ? UtcText(now - settings.trustPeriod) : "~"};
}

// The oldest votes waiting, by voter in the order they came; count: the votes read.
bool ReadWaiting(Database& db, const LinkTimes& times, size_t max,
                 std::vector<WaitingVoter>& voters, size_t& count, std::string& error) {
    Statement& rows = db.Cached(db.Kind() == Engine::Postgres ? WaitingForUpdateSql : WaitingSql);
    rows.Bind(1, static_cast<int64_t>(max)).Bind(2, times.trustedSince).Bind(3, times.now);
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
            voter.trusted = rows.Int(7) != 0;
            voter.link = rows.Int(8);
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

// The rows of a step go through statements of a power of two rows each, up to this: a handful
// of prepared statements serves every count, and no row costs a statement of its own.
constexpr size_t ChunkMax = 256;

// A statement's text for rows rows: head, row repeated with commas between, tail. Made once
// for each size and kept: Database::Cached knows a statement by its text's address.
const char* SizedSql(const char* head, const char* row, const char* tail, size_t rows) {
    static std::mutex mutex;
    static std::map<std::pair<const char*, size_t>, std::string> texts;
    std::lock_guard<std::mutex> lock(mutex);
    std::string& text = texts[{head, rows}];
    if (text.empty()) {
        text = head;
        for (size_t r = 0; r < rows; ++r) {
            text += (r ? ", " : "") + std::string(row);
        }
        text += tail;
    }
    return text.c_str();
}

// Runs count rows through the statement (SizedSql's parts), a chunk at a time: bind(statement,
// its first parameter, row) binds one row; done(statement) runs a chunk and reads what it
// returns; false stops.
template <typename BindRow, typename RunChunk>
bool InChunks(Database& db, const char* head, const char* row, const char* tail, size_t count,
              int parameters, BindRow bind, RunChunk done) {
    for (size_t first = 0; first < count;) {
        size_t rows = 1;
        while (rows * 2 <= count - first && rows * 2 <= ChunkMax) {
            rows *= 2;
        }
        Statement& statement = db.Cached(SizedSql(head, row, tail, rows));
        for (size_t r = 0; r < rows; ++r) {
            bind(statement, 1 + static_cast<int>(r) * parameters, first + r);
        }
        bool ran = done(statement);
        statement.Reset();
        if (!ran) {
            return false;
        }
        first += rows;
    }
    return true;
}

// The e-mail of each link just opened.
bool QueueLinkMails(Database& db, const ConfirmationSettings& settings,
                    const std::vector<WaitingVoter*>& opening, std::string& error) {
    std::vector<std::string> bodies;
    for (const WaitingVoter* voter : opening) {
        std::string link = std::to_string(voter->link) + "-" + voter->token;
        bodies.push_back(ConfirmationMailBody(settings, link, voter->vote, voter->title));
    }
    std::vector<std::string> names;
    for (const WaitingVoter* voter : opening) {
        names.push_back(VoterName(voter->vote));
    }
    bool queued = InChunks(
        db,
        "INSERT INTO outbox (vote_id, recipient_code, recipient_name, recipient_address, "
        "reply_to, subject, body, purpose) VALUES ",
        "(?, '', ?, ?, '', ?, ?, 'confirmation')", "", opening.size(), 5,
        [&](Statement& insert, int k, size_t r) {
            insert.Bind(k, opening[r]->votes.front())
                .BindInPlace(k + 1, names[r])
                .BindInPlace(k + 2, opening[r]->vote.email)
                .BindInPlace(k + 3, "Please confirm your vote")
                .BindInPlace(k + 4, bodies[r]);
        },
        [](Statement& insert) { return insert.Run(); });
    if (!queued) {
        error = "cannot queue the confirmation e-mails: " + db.LastError();
    }
    return queued;
}

// A link for each voter of opening (none open, not trusted): its row, and the one e-mail that
// carries it.
bool OpenLinks(Database& db, const ConfirmationSettings& settings, const LinkTimes& times,
               const std::vector<WaitingVoter*>& opening, std::string& error) {
    std::map<std::string, WaitingVoter*> byEmail;
    for (WaitingVoter* voter : opening) {
        voter->token = NewConfirmationToken();
        if (voter->token.empty()) {
            error = "no random source for the confirmation token";
            return false;
        }
        byEmail[voter->vote.email] = voter;
    }
    // The rows a statement returns come in no set order: each is the voter's by its address.
    bool stored = InChunks(
        db, "INSERT INTO confirmations (token_hash, email, created_at, expires_at) VALUES ",
        "(?, ?, ?, ?)", " RETURNING id, email", opening.size(), 4,
        [&](Statement& insert, int k, size_t r) {
            insert.Bind(k, ConfirmationTokenHash(opening[r]->token))
                .Bind(k + 1, opening[r]->vote.email)
                .Bind(k + 2, times.now)
                .Bind(k + 3, times.expires);
        },
        [&](Statement& insert) {
            while (insert.Step()) {
                auto voter = byEmail.find(insert.Text(1));
                if (voter != byEmail.end()) {
                    voter->second->link = insert.Int(0);
                }
            }
            return !insert.Failed();
        });
    if (!stored) {
        error = "cannot store the confirmations: " + db.LastError();
        return false;
    }
    return QueueLinkMails(db, settings, opening, error);
}

// Each vote of a voter who is not trusted joins the voter's link.
bool Attach(Database& db, const std::vector<std::pair<int64_t, int64_t>>& voteLinks,
            std::string& error) {
    bool attached = InChunks(
        db, "UPDATE votes SET confirmation_id = m.column2 FROM (VALUES ",
        "(CAST(? AS BIGINT), CAST(? AS BIGINT))", ") AS m WHERE votes.id = m.column1",
        voteLinks.size(), 2,
        [&](Statement& update, int k, size_t r) {
            update.Bind(k, voteLinks[r].first).Bind(k + 1, voteLinks[r].second);
        },
        [](Statement& update) { return update.Run(); });
    if (!attached) {
        error = "cannot attach the votes to their confirmations: " + db.LastError();
    }
    return attached;
}

} // namespace

LinkRound LinkWaitingVotesHere(Database& db, const ConfirmationSettings& settings, int64_t now,
                               size_t max, std::string& error) {
    const LinkTimes times = LinkTimesAt(settings, now);
    std::vector<WaitingVoter> voters;
    size_t count = 0;
    if (!ReadWaiting(db, times, max, voters, count, error)) {
        return LinkRound::Failed;
    }
    std::vector<WaitingVoter*> opening;
    for (WaitingVoter& voter : voters) {
        if (voter.trusted) {
            // The voter confirmed since these votes were stored: they go without a link.
            for (int64_t vote : voter.votes) {
                if (!Release(db, "id = ?1", vote, error)) {
                    return LinkRound::Failed;
                }
            }
        } else if (voter.link == 0) {
            opening.push_back(&voter);
        }
    }
    if (!OpenLinks(db, settings, times, opening, error)) {
        return LinkRound::Failed;
    }
    std::vector<std::pair<int64_t, int64_t>> voteLinks;
    for (const WaitingVoter& voter : voters) {
        for (int64_t vote : voter.votes) {
            if (!voter.trusted) {
                voteLinks.emplace_back(vote, voter.link);
            }
        }
    }
    if (!Attach(db, voteLinks, error)) {
        return LinkRound::Failed;
    }
    return count == max ? LinkRound::More : LinkRound::Done;
}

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
    LinkRound round = LinkWaitingVotesHere(db, settings, now, max, error);
    if (round == LinkRound::Failed) {
        return round;
    }
    if (!transaction.Commit()) {
        error = "cannot commit the links: " + db.LastError();
        return LinkRound::Failed;
    }
    return round;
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
