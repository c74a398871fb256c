#include "votes/confirmations.h"

#include <sodium.h>

#include <ctime>

#include "storage/database.h"
#include "votes/vote_store.h"

namespace voxserver {
namespace {

constexpr size_t TokenBytes = 32;

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string Hex(const unsigned char* bytes, size_t size) {
    std::string hex(2 * size + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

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

// A confirmation's votes: counted as confirmed, their forwarding released.
bool Release(Database& db, int64_t id, std::string& error) {
    static constexpr const char* Steps[] = {
        "UPDATE votes SET confirmed = 1 WHERE confirmation_id = ?1 AND confirmed = 0",
        "INSERT INTO outbox (vote_id, recipient_code, recipient_name, recipient_address, "
        "reply_to, subject, body) SELECT vote_id, recipient_code, recipient_name, "
        "recipient_address, reply_to, subject, body FROM held_outbox WHERE vote_id IN "
        "(SELECT id FROM votes WHERE confirmation_id = ?1) ORDER BY vote_id",
        "DELETE FROM held_outbox WHERE vote_id IN (SELECT id FROM votes WHERE confirmation_id = "
        "?1)",
        "INSERT INTO web_form_messages (vote_id, recipient_code, recipient_name, web_form, "
        "subject, body) SELECT vote_id, recipient_code, recipient_name, web_form, subject, body "
        "FROM held_web_form_messages WHERE vote_id IN (SELECT id FROM votes WHERE "
        "confirmation_id = ?1) ORDER BY vote_id",
        "DELETE FROM held_web_form_messages WHERE vote_id IN (SELECT id FROM votes WHERE "
        "confirmation_id = ?1)",
    };
    for (const char* sql : Steps) {
        Statement step(db, sql);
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
    return Hex(token, sizeof token);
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
    return Hex(hash, sizeof hash);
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

ConfirmationWriter::ConfirmationWriter(Database& db) : db_(db) {}
ConfirmationWriter::~ConfirmationWriter() = default;

bool ConfirmationWriter::Trusted(const ConfirmationSettings& settings, const std::string& email,
                                 int64_t now, bool& trusted, std::string& error) {
    trusted = false;
    if (settings.trustPeriod <= 0) {
        return true;
    }
    if (!trusted_) {
        trusted_ = std::make_unique<Statement>(
            db_, "SELECT 1 FROM trusted_senders WHERE email = ? AND confirmed_at > ?");
    }
    trusted_->Reset();
    trusted = trusted_->Bind(1, email).Bind(2, UtcText(now - settings.trustPeriod)).Step();
    if (trusted_->Failed()) {
        error = "cannot read the trusted senders: " + db_.LastError();
        return false;
    }
    trusted_->Reset();
    return true;
}

// The voter's first vote waiting: a new link, and the one e-mail that carries it.
bool ConfirmationWriter::Open(const ConfirmationSettings& settings, int64_t voteId,
                              const VoteSubmission& vote, const std::string& actionTitle,
                              int64_t now, int64_t& id, std::string& error) {
    if (settings.publicUrl.empty()) {
        error = "no public address of the server for the confirmation link (serve --public-url)";
        return false;
    }
    std::string token = NewConfirmationToken();
    if (token.empty()) {
        error = "no random source for the confirmation token";
        return false;
    }
    if (!insert_) {
        insert_ = std::make_unique<Statement>(
            db_, "INSERT INTO confirmations (token_hash, email, created_at, expires_at) "
                 "VALUES (?, ?, ?, ?) RETURNING id");
        mail_ = std::make_unique<Statement>(
            db_, "INSERT INTO outbox (vote_id, recipient_code, recipient_name, "
                 "recipient_address, reply_to, subject, body, purpose) "
                 "VALUES (?, '', ?, ?, '', ?, ?, 'confirmation')");
    }
    Statement& insert = *insert_;
    insert.Reset();
    insert.Bind(1, ConfirmationTokenHash(token)).Bind(2, vote.email).Bind(3, UtcText(now));
    if (!insert.Bind(4, UtcText(now + settings.tokenLifetime)).Step()) {
        error = "cannot store the confirmation: " + db_.LastError();
        return false;
    }
    id = insert.Int(0);
    insert.Reset();
    std::string link = std::to_string(id) + "-" + token;
    Statement& mail = *mail_;
    mail.Reset();
    if (!mail.Bind(1, voteId)
             .Bind(2, VoterName(vote))
             .Bind(3, vote.email)
             .Bind(4, "Please confirm your vote")
             .Bind(5, ConfirmationMailBody(settings, link, vote, actionTitle))
             .Run()) {
        error = "cannot queue the confirmation e-mail: " + db_.LastError();
        return false;
    }
    return true;
}

bool ConfirmationWriter::Attach(const ConfirmationSettings& settings, int64_t voteId,
                                const VoteSubmission& vote, const std::string& actionTitle,
                                int64_t now, std::string& error) {
    if (!open_) {
        open_ = std::make_unique<Statement>(
            db_, "SELECT id FROM confirmations WHERE email = ? AND confirmed_at IS NULL AND "
                 "expires_at > ? ORDER BY id DESC LIMIT 1");
        attach_ =
            std::make_unique<Statement>(db_, "UPDATE votes SET confirmation_id = ? WHERE id = ?");
    }
    open_->Reset();
    int64_t id = 0;
    if (open_->Bind(1, vote.email).Bind(2, UtcText(now)).Step()) {
        id = open_->Int(0);
    } else if (open_->Failed()) {
        error = "cannot read the confirmations: " + db_.LastError();
        return false;
    }
    open_->Reset();
    if (id == 0 && !Open(settings, voteId, vote, actionTitle, now, id, error)) {
        return false;
    }
    attach_->Reset();
    if (!attach_->Bind(1, id).Bind(2, voteId).Run()) {
        error = "cannot attach the vote to its confirmation: " + db_.LastError();
        return false;
    }
    return true;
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
    if (!Release(db, id, error) || !trust.Bind(1, email).Bind(2, nowText).Run()) {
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
