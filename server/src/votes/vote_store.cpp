/*
 * Stores a checked vote together with the messages to its chosen recipients and the invitations to
 * its friends. Store counts the vote against the bounds, settles whether it needs confirming,
 * composes the messages through ForwardingsOf and then writes the rows, with PostgreSQL taking the
 * vote, its recipients and its messages in one statement and SQLite taking them one after another.
 * Messages of an unconfirmed vote go to held tables instead of the outgoing ones. Send and
 * SentOutcome are a shorter path for votes that need no answer from the database before they are
 * written. Prepared statements are cached by their shape, and no transaction is begun or committed
 * here.
 */
#include "votes/vote_store.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "votes/friend_hashes.h"

namespace voxserver {
namespace {

// Text as one line of a message: CR and LF become blanks.
std::string OneLine(std::string text) {
    // Each byte is replaced on its own, so a CR LF pair leaves two blanks and the length does not
    // change.
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

// Line breaks of any form (the program sends CR LF) become LF.
std::string PlainLines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // The LF of a CR LF pair is skipped so that it makes one break, not two: "a\r\nb\rc"
            // becomes "a\nb\nc". The length test keeps a CR at the very end from reading past the
            // text.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// Joins the parts that are not empty with single blanks, so a vote without an honorific does not
// begin with one.
std::string VoterName(const VoteSubmission& vote) {
    std::string name;
    for (const std::string* part : {&vote.hon, &vote.first, &vote.last}) {
        if (!part->empty()) {
            name += (name.empty() ? "" : " ") + *part;
        }
    }
    return name;
}

// Builds the text from its arguments alone and stores nothing. Titles and recipient names go
// through OneLine to keep their place in a line, while the question's text and the comments keep
// their breaks through PlainLines. The voter's own fields are used as they are, because ReadVoter
// has already refused control bytes in them.
ForwardMessage ComposeForward(const CampaignItem& action, const RecipientEntry& entry,
                              const Recipient& recipient, const VoteSubmission& vote) {
    ForwardMessage message;
    // The title serves as the topic when the action has no subject of its own; a "No" vote then
    // gives "title - No".
    const std::string& topic = action.subject.empty() ? action.title : action.subject;
    message.subject = OneLine(topic + " - " + vote.vote);
    std::string& body = message.body;
    body = "Dear " + OneLine(recipient.name.empty() ? entry.caption : recipient.name) + ",\n\n";
    body += VoterName(vote) + " of " + vote.city + ", " + vote.state + " answers " + vote.vote +
            " to the question:\n\n";
    body += OneLine(action.title) + "\n\n";
    if (!action.text.empty()) {
        body += PlainLines(action.text) + "\n\n";
    }
    if (!vote.comments.empty()) {
        body += "Personal comments:\n" + PlainLines(vote.comments) + "\n\n";
    }
    body += VoterName(vote) + "\n" + vote.addr;
    // The apartment and the phone are optional in a vote, so their separators are added only along
    // with them and leave no stray comma or blank line.
    if (!vote.apt.empty()) {
        body += ", " + vote.apt;
    }
    body += "\n" + vote.city + ", " + vote.state + " " + vote.zip5 + "\n" + vote.email + "\n";
    if (!vote.phone.empty()) {
        body += vote.phone + "\n";
    }
    body += "\nForwarded by Narvel at the voter's request through Voxtally.\n";
    return message;
}

namespace {

// These heads stop before the values because two builders finish them: Rows adds VALUES with
// placeholders, VoteWithRows adds a SELECT from the new vote. Their column order is the order in
// which the parameters are bound, so a change here must be made in BoundVoteWithRows and in
// StoreChosen or StoreMessages too.
constexpr char ChosenHead[] = "INSERT INTO vote_recipients (vote_id, slot, code)";
constexpr char OutboxHead[] = "INSERT INTO outbox (vote_id, recipient_code, recipient_name, "
                              "recipient_address, reply_to, subject, body)";
constexpr char WebFormHead[] = "INSERT INTO web_form_messages (vote_id, recipient_code, "
                               "recipient_name, web_form, subject, body)";
// The held tables take the same columns in the same order as their outgoing counterparts, which
// lets one binding loop serve both.
constexpr char HeldOutboxHead[] = "INSERT INTO held_outbox (vote_id, recipient_code, "
                                  "recipient_name, recipient_address, reply_to, subject, body)";
constexpr char HeldWebFormHead[] = "INSERT INTO held_web_form_messages (vote_id, "
                                   "recipient_code, recipient_name, web_form, subject, body)";

// Every recipient the voter chose, with the message each is sent.
std::vector<Forwarding> ForwardingsOf(const Campaign& campaign, const PublishedItem& action,
                                      const VoteSubmission& vote);

} // namespace

// One chosen recipient with its message ready to store. It carries no vote id, since it is
// composed before the vote is inserted.
struct Forwarding {
    size_t slot; // from 1
    std::string code;
    std::string name;
    // Stored only for a recipient reached by mail; with byWebForm set, webForm is stored in its
    // place.
    std::string address;
    ForwardMessage message;
    // An office that takes mail by its web form only, and the form's address.
    bool byWebForm = false;
    std::string webForm;
};

namespace {

std::vector<Forwarding> ForwardingsOf(const Campaign& campaign, const PublishedItem& action,
                                      const VoteSubmission& vote) {
    std::vector<Forwarding> forwardings;
    for (size_t index : vote.recipients) {
        // An index outside offered is passed over without an error, so the result can be shorter
        // than vote.recipients. Callers size their statements by the result.
        if (index >= vote.offered.size()) {
            continue;
        }
        const RecipientEntry& entry = vote.offered[index];
        auto found = campaign.directory.find(entry.code);
        // A code the directory does not hold still gets a forwarding, made from the entry's own
        // code and caption.
        Recipient recipient = found != campaign.directory.end()
                                  ? found->second
                                  : Recipient{entry.code, entry.caption, ""};
        // Slots count from 1 by position among the offered entries, not among the chosen ones:
        // choosing the first and fourth gives slots 1 and 4.
        Forwarding forwarding{index + 1,
                              entry.code,
                              recipient.name,
                              recipient.address,
                              ComposeForward(action.item, entry, recipient, vote),
                              false,
                              ""};
        // An office that takes mail by its web form only gets its message exported for delivery.
        const Office* office = campaign.offices.Find(entry.code);
        if (office && office->address.empty()) {
            // The message has been composed by now, so its greeting keeps the recipient's name
            // while the stored row carries the office's.
            forwarding.name = office->name;
            forwarding.byWebForm = true;
            forwarding.webForm = office->webForm;
        }
        forwardings.push_back(std::move(forwarding));
    }
    return forwardings;
}

} // namespace

// Seconds since 1970, from the policy's clock when it has one and from the system otherwise.
int64_t VotePolicy::Now() const {
    return clock ? clock() : static_cast<int64_t>(std::time(nullptr));
}

VoteWriter::VoteWriter(Database& db, VotePolicy policy)
    : db_(db), policy_(std::move(policy)),
      insert_(db, "INSERT INTO votes (item_id, question_code, email, hon, first, last, "
                  "addr, apt, city, state, zip5, phone, vote, comments, source, confirmed) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                  "ON CONFLICT (email, question_code) DO NOTHING RETURNING id"),
      limits_(db) {
    std::string error;
    // The error text of a failed load is not kept. The failure shows through Ok(), which makes
    // Store fail and Send decline.
    haveFriendKey_ = LoadFriendKey(db, friendKey_, error);
}

LinkRound VoteWriter::LinkWaitingVotes(size_t max, std::string& error) {
    // The qualified name is needed: inside the class the plain name would find this member instead
    // of the free function.
    return voxserver::LinkWaitingVotes(db_, policy_.confirmation, policy_.Now(), max, error);
}

LinkRound VoteWriter::LinkWaitingVotesHere(size_t max, std::string& error) {
    return voxserver::LinkWaitingVotesHere(db_, policy_.confirmation, policy_.Now(), max, error);
}

// Without a problem handler in the policy the text is dropped.
void VoteWriter::ReportProblem(const std::string& problem) const {
    if (policy_.problem) {
        policy_.problem(problem);
    }
}

bool VoteWriter::Ok() const {
    return insert_.Ok() && haveFriendKey_;
}

// Gives a multi-row insert with its parameters still to be bound, prepared the first time that
// many rows are needed: 3 columns and 2 rows end in "VALUES (?, ?, ?), (?, ?, ?)". The cache is
// keyed by the row count alone, so each RowInserts must be used with one head and one column
// count. Rows must be at least 1, since even 0 would produce one row.
Statement& VoteWriter::Rows(RowInserts& inserts, const char* head, int columns, size_t rows) {
    std::unique_ptr<Statement>& statement = inserts[rows];
    if (!statement) {
        std::string row = "(?";
        for (int c = 1; c < columns; ++c) {
            row += ", ?";
        }
        row += ")";
        std::string sql = std::string(head) + " VALUES " + row;
        for (size_t r = 1; r < rows; ++r) {
            sql += ", " + row;
        }
        statement = std::make_unique<Statement>(db_, sql.c_str());
    }
    statement->Reset();
    return *statement;
}

namespace {

// "(CAST(? AS type), ...)" repeated rows times, joined by commas.
std::string TypedRows(std::initializer_list<const char*> types, size_t rows) {
    // The casts are there because PostgreSQL would otherwise take untyped parameters in a VALUES
    // list inside a SELECT as text, which does not fit a BIGINT column. BIGINT and TEXT for one
    // row give "(CAST(? AS BIGINT), CAST(? AS TEXT))".
    std::string row = "(";
    for (const char* type : types) {
        row += std::string(row.size() > 1 ? ", " : "") + "CAST(? AS " + type + ")";
    }
    row += ")";
    std::string sql;
    for (size_t r = 0; r < rows; ++r) {
        sql += (r ? ", " : "") + row;
    }
    return sql;
}

// The column order fixes parameters 1 to 16 in BoundVoteWithRows. RETURNING id is what the parts
// that add rows select from.
constexpr char VoteInsert[] =
    "INSERT INTO votes (item_id, question_code, email, hon, first, last, addr, apt, city, state, "
    "zip5, phone, vote, comments, source, confirmed) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (email, question_code) DO NOTHING RETURNING id";

} // namespace

// The rows hang off the vote's new id; a vote stored already adds none (no row in "v").
Statement& VoteWriter::VoteWithRows(bool held, size_t chosen, size_t byMail, size_t byWebForm) {
    // All four values shape the SQL text, so all four make up the key. ChooseRecipients picks five
    // recipients at most, which keeps the number of variants small.
    std::unique_ptr<Statement>& statement = voteWithRows_[{held, chosen, byMail, byWebForm}];
    if (!statement) {
        std::string sql = std::string("WITH v AS (") + VoteInsert + ")";
        // A part with no rows is left out whole, because an empty VALUES list is not valid SQL.
        if (chosen > 0) {
            // Joining "v" with the list repeats the new id on every row. When the vote is a
            // duplicate "v" is empty, and so is the join.
            sql += ", r AS (" + std::string(ChosenHead) + " SELECT v.id, x.* FROM v, (VALUES " +
                   TypedRows({"BIGINT", "TEXT"}, chosen) + ") AS x)";
        }
        if (byMail > 0) {
            sql += ", m AS (" + std::string(held ? HeldOutboxHead : OutboxHead) +
                   " SELECT v.id, x.* FROM v, (VALUES " +
                   TypedRows({"TEXT", "TEXT", "TEXT", "TEXT", "TEXT", "TEXT"}, byMail) + ") AS x)";
        }
        if (byWebForm > 0) {
            sql += ", w AS (" + std::string(held ? HeldWebFormHead : WebFormHead) +
                   " SELECT v.id, x.* FROM v, (VALUES " +
                   TypedRows({"TEXT", "TEXT", "TEXT", "TEXT", "TEXT"}, byWebForm) + ") AS x)";
        }
        // PostgreSQL runs the inserting parts to the end even though this SELECT reads only "v".
        // Its single row, or the lack of one, tells a new vote from a duplicate.
        sql += " SELECT id FROM v";
        statement = std::make_unique<Statement>(db_, sql.c_str());
    }
    statement->Reset();
    return *statement;
}

// Parameters follow the order in which VoteWithRows joins its parts: 16 for the vote, then 2 per
// recipient, 6 per mail message and 5 per web form message. With three recipients, one of them by
// web form, these are 1 to 16, 17 to 22, 23 to 34 and 35 to 39.
Statement& VoteWriter::BoundVoteWithRows(const PublishedItem& action, const VoteSubmission& vote,
                                         bool confirmed,
                                         const std::vector<Forwarding>& forwardings) {
    size_t byWebForm = static_cast<size_t>(std::count_if(
        forwardings.begin(), forwardings.end(), [](const Forwarding& f) { return f.byWebForm; }));
    Statement& statement =
        VoteWithRows(!confirmed, forwardings.size(), forwardings.size() - byWebForm, byWebForm);
    statement.Bind(1, action.id).Bind(2, vote.questionCode).Bind(3, vote.email);
    statement.Bind(4, vote.hon).Bind(5, vote.first).Bind(6, vote.last).Bind(7, vote.addr);
    statement.Bind(8, vote.apt).Bind(9, vote.city).Bind(10, vote.state).Bind(11, vote.zip5);
    statement.Bind(12, vote.phone).Bind(13, vote.vote).Bind(14, vote.comments);
    statement.Bind(15, vote.source).Bind(16, int64_t{confirmed});
    // Runs on through all three loops without a restart. Mail and web form messages need separate
    // passes because all rows of one kind come before the other in the SQL.
    int k = 17;
    for (const Forwarding& f : forwardings) {
        statement.Bind(k, static_cast<int64_t>(f.slot)).Bind(k + 1, f.code);
        k += 2;
    }
    for (const Forwarding& f : forwardings) {
        if (!f.byWebForm) {
            statement.Bind(k, f.code).Bind(k + 1, f.name).Bind(k + 2, f.address);
            // The voter's address fills reply_to, so an answer to the message goes to the voter.
            statement.Bind(k + 3, vote.email).Bind(k + 4, f.message.subject);
            statement.Bind(k + 5, f.message.body);
            k += 6;
        }
    }
    for (const Forwarding& f : forwardings) {
        if (f.byWebForm) {
            statement.Bind(k, f.code).Bind(k + 1, f.name).Bind(k + 2, f.webForm);
            statement.Bind(k + 3, f.message.subject).Bind(k + 4, f.message.body);
            k += 5;
        }
    }
    return statement;
}

StoreOutcome VoteWriter::InsertVoteWithRows(const PublishedItem& action, const VoteSubmission& vote,
                                            bool confirmed,
                                            const std::vector<Forwarding>& forwardings,
                                            int64_t& voteId, std::string& error) {
    Statement& statement = BoundVoteWithRows(action, vote, confirmed, forwardings);
    bool inserted = statement.Step();
    // Step gives false both on failure and when no row comes back, so failure has to be ruled out
    // before false can mean a duplicate.
    if (statement.Failed()) {
        error = "cannot store the vote: " + db_.LastError();
        return StoreOutcome::Failed;
    }
    if (!inserted) {
        return StoreOutcome::Duplicate;
    }
    voteId = statement.Int(0);
    statement.Reset();
    return StoreOutcome::Stored;
}

// The path for a database other than PostgreSQL: it stores the vote alone and hands back the id
// that StoreChosen and StoreMessages need. On Duplicate or Failed voteId is left untouched.
StoreOutcome VoteWriter::InsertVote(const PublishedItem& action, const VoteSubmission& vote,
                                    bool confirmed, int64_t& voteId, std::string& error) {
    insert_.Reset();
    insert_.Bind(1, action.id).Bind(2, vote.questionCode).Bind(3, vote.email).Bind(4, vote.hon);
    insert_.Bind(5, vote.first).Bind(6, vote.last).Bind(7, vote.addr).Bind(8, vote.apt);
    insert_.Bind(9, vote.city).Bind(10, vote.state).Bind(11, vote.zip5).Bind(12, vote.phone);
    insert_.Bind(13, vote.vote).Bind(14, vote.comments).Bind(15, vote.source);
    insert_.Bind(16, int64_t{confirmed});
    // The new vote's id comes back with the insert; no row back is a vote already stored.
    bool inserted = insert_.Step();
    if (insert_.Failed()) {
        error = "cannot store the vote: " + db_.LastError();
        return StoreOutcome::Failed;
    }
    if (!inserted) {
        return StoreOutcome::Duplicate;
    }
    // The id is read before the reset, while the statement still stands on its row.
    voteId = insert_.Int(0);
    insert_.Reset();
    return StoreOutcome::Stored;
}

bool VoteWriter::StoreChosen(int64_t voteId, const std::vector<Forwarding>& forwardings,
                             std::string& error) {
    // A vote without recipients is stored all the same; Rows just must not be asked for zero rows.
    if (forwardings.empty()) {
        return true;
    }
    Statement& chosen = Rows(chosen_, ChosenHead, 3, forwardings.size());
    int k = 1;
    for (const Forwarding& f : forwardings) {
        chosen.Bind(k, voteId).Bind(k + 1, static_cast<int64_t>(f.slot)).Bind(k + 2, f.code);
        k += 3;
    }
    if (!chosen.Run()) {
        error = "cannot store the forwarding: " + db_.LastError();
        return false;
    }
    return true;
}

// The outbox's messages, and those of offices that take mail by web form only.
bool VoteWriter::StoreMessages(int64_t voteId, const VoteSubmission& vote,
                               const std::vector<Forwarding>& forwardings, bool held,
                               std::string& error) {
    // The two kinds go to different tables, and their counts must be known first because they fix
    // the size of each statement.
    size_t byWebForm = static_cast<size_t>(std::count_if(
        forwardings.begin(), forwardings.end(), [](const Forwarding& f) { return f.byWebForm; }));
    size_t byMail = forwardings.size() - byWebForm;
    if (byMail > 0) {
        // Each table has its own cache, as Rows tells statements apart by row count only.
        Statement& outbox = held ? Rows(heldOutbox_, HeldOutboxHead, 7, byMail)
                                 : Rows(outbox_, OutboxHead, 7, byMail);
        int k = 1;
        for (const Forwarding& f : forwardings) {
            if (!f.byWebForm) {
                outbox.Bind(k, voteId).Bind(k + 1, f.code).Bind(k + 2, f.name);
                outbox.Bind(k + 3, f.address).Bind(k + 4, vote.email);
                outbox.Bind(k + 5, f.message.subject).Bind(k + 6, f.message.body);
                k += 7;
            }
        }
        if (!outbox.Run()) {
            error = "cannot store the forwarding: " + db_.LastError();
            return false;
        }
    }
    if (byWebForm > 0) {
        // One parameter fewer per row than for mail, as these tables have no reply_to column; the
        // second message therefore starts at parameter 7.
        Statement& webForm = held ? Rows(heldWebForm_, HeldWebFormHead, 6, byWebForm)
                                  : Rows(webForm_, WebFormHead, 6, byWebForm);
        int k = 1;
        for (const Forwarding& f : forwardings) {
            if (f.byWebForm) {
                webForm.Bind(k, voteId).Bind(k + 1, f.code).Bind(k + 2, f.name);
                webForm.Bind(k + 3, f.webForm).Bind(k + 4, f.message.subject);
                webForm.Bind(k + 5, f.message.body);
                k += 6;
            }
        }
        if (!webForm.Run()) {
            error = "cannot store the web form message: " + db_.LastError();
            return false;
        }
    }
    return true;
}

// The invitations of a vote's friends in one statement, prepared the first time a vote has that
// many; a friend on the list of addresses never to invite is passed over, in the statement
// itself, so that a friend listed by another server meanwhile is seen.
Statement& VoteWriter::Invitations(size_t friends) {
    std::unique_ptr<Statement>& statement = invitations_[friends];
    if (!statement) {
        // PostgreSQL needs the type spelled out to compare the parameter with the stored hash; for
        // SQLite a bare placeholder is enough.
        const char* hash = db_.Kind() == Engine::Postgres ? "CAST(? AS BYTEA)" : "?";
        // The vote id's placeholder stands before the list, which makes it parameter 1. column1
        // and column2 are the names both engines give to the columns of a VALUES list.
        std::string sql = "INSERT INTO invitations (address, vote_id) SELECT f.column1, "
                          "CAST(? AS BIGINT) FROM (VALUES ";
        for (size_t f = 0; f < friends; ++f) {
            sql += std::string(f ? ", " : "") + "(CAST(? AS TEXT), " + hash + ")";
        }
        // An address that already has an invitation keeps it, with the vote that first brought it,
        // and is not invited a second time.
        sql += ") AS f WHERE NOT EXISTS (SELECT 1 FROM friend_hashes h WHERE h.hash = f.column2) "
               "ON CONFLICT (address) DO NOTHING";
        statement = std::make_unique<Statement>(db_, sql.c_str());
    }
    statement->Reset();
    return *statement;
}

// Leaves out the voter's own address; a plain comparison is enough because ReadVote lower-cases
// both sides. The pointers refer into vote.friends, so no address is copied.
bool VoteWriter::StoreInvitations(int64_t voteId, const VoteSubmission& vote, std::string& error) {
    std::vector<const std::string*> friends;
    for (const std::string& address : vote.friends) {
        if (address != vote.email) {
            friends.push_back(&address);
        }
    }
    // Returns early also when the voter was the only friend named, since Invitations(0) would
    // build an empty VALUES list.
    if (friends.empty()) {
        return true;
    }
    Statement& invite = Invitations(friends.size());
    invite.Bind(1, voteId);
    // Two parameters per friend after the vote id: the first friend takes 2 and 3, the second 4
    // and 5. FriendsMax of 500 leads to 1001 at most.
    int k = 2;
    for (const std::string* address : friends) {
        invite.Bind(k, *address).BindBlob(k + 1, FriendHash(friendKey_, *address));
        k += 2;
    }
    if (!invite.Run()) {
        error = "cannot store the invitations: " + db_.LastError();
        return false;
    }
    return true;
}

// Fills error only for the first refusal in a window and empties it otherwise, so a client that
// keeps posting yields one log line per window and not one per vote. The outcome is Refused either
// way.
StoreOutcome VoteWriter::Refusal(const LimitVerdict& verdict, const std::string& client,
                                 std::string& error) const {
    error.clear();
    if (verdict.firstInWindow) {
        std::string bound = verdict.bound;
        // The three bounds that begin with "address" count by client, and that client is named as
        // LimitSubject gives it. For "email-day" the text does not reveal the voter's address.
        std::string who = bound.starts_with("address") ? "client address " + LimitSubject(client)
                                                       : "an e-mail address";
        std::string per = bound.ends_with("minute") ? "a minute" : "a day";
        std::string what = bound == "address-emails-day" ? " e-mail addresses " : " votes ";
        error = "votes refused: " + who + " over " + std::to_string(verdict.limit) + what + per +
                " (" + bound + "; not logged again in this window)";
    }
    return StoreOutcome::Refused;
}

// Sends the vote as one statement without reading a result here. That rules out whatever needs an
// answer first: bounds need their counts, confirmation needs the sender's trust and invitations
// need the new id. On false from these tests nothing has been sent, and Store can take the vote.
bool VoteWriter::Send(const Campaign& campaign, const PublishedItem& action,
                      const VoteSubmission& vote) {
    // The voter's own address among the friends does not count, as StoreInvitations would leave it
    // out too.
    bool friends = std::any_of(vote.friends.begin(), vote.friends.end(),
                               [&vote](const std::string& a) { return a != vote.email; });
    if (db_.Kind() != Engine::Postgres || !Ok() || policy_.limits.Any() || action.item.confirm ||
        friends) {
        return false;
    }
    // Confirmed is true because actions that ask for confirmation were turned away above. The
    // temporary list of forwardings lives until this whole expression ends, so its texts still
    // exist while Send() runs.
    return BoundVoteWithRows(action, vote, true, ForwardingsOf(campaign, action, vote)).Send();
}

// Reads the answer to a vote given to Send: a row is the new id, no row a vote stored before.
// AwaitingConfirmation cannot arise, since Send declines actions that ask for it.
StoreOutcome VoteWriter::SentOutcome(const SentAnswer& answer, std::string& error) {
    if (!answer.ok) {
        error = "cannot store the vote: " + answer.error;
        return StoreOutcome::Failed;
    }
    return answer.row ? StoreOutcome::Stored : StoreOutcome::Duplicate;
}

// Failed can come after some rows have been written, and nothing is undone here, so the caller's
// transaction has to take them back. Counting comes before the insert, which means that duplicates
// use up the bounds as well.
StoreOutcome VoteWriter::Store(const Campaign& campaign, const PublishedItem& action,
                               const VoteSubmission& vote, std::string& error,
                               const std::string& client) {
    if (!Ok()) {
        error = "cannot prepare the vote's statements: " + db_.LastError();
        return StoreOutcome::Failed;
    }
    // Read once, so the windows and the trust period are measured from the same moment.
    int64_t now = policy_.Now();
    // An action that asks for confirmation forwards at once only a sender trusted already. On
    // PostgreSQL the bounds' statement reads that too, in the same exchange.
    std::string trustedSince;
    bool askTrust = action.item.confirm && policy_.confirmation.trustPeriod > 0 &&
                    db_.Kind() == Engine::Postgres;
    if (askTrust) {
        trustedSince = UtcText(now - policy_.confirmation.trustPeriod);
    }
    LimitVerdict verdict;
    if (!limits_.Count(policy_.limits, client, vote.email, now, verdict, error,
                       askTrust ? &trustedSince : nullptr)) {
        return StoreOutcome::Failed;
    }
    if (verdict.Refused()) {
        return Refusal(verdict, client, error);
    }
    bool confirmed = !action.item.confirm;
    // The answer read along with the counts is used when there is one. SenderTrusted is asked
    // instead when no bounds are set, on SQLite, or when the trust period is not above 0.
    if (!confirmed && verdict.trustRead) {
        confirmed = verdict.trusted;
    } else if (!confirmed &&
               !SenderTrusted(db_, policy_.confirmation, vote.email, now, confirmed, error)) {
        return StoreOutcome::Failed;
    }
    // Checked before the insert, so that no vote is left waiting for a link that could not be
    // built.
    if (!confirmed && policy_.confirmation.publicUrl.empty()) {
        error = "no public address of the server for the confirmation link (serve --public-url)";
        return StoreOutcome::Failed;
    }
    int64_t voteId = 0;
    std::vector<Forwarding> forwardings = ForwardingsOf(campaign, action, vote);
    if (db_.Kind() == Engine::Postgres) {
        // Each exchange with a server across the network costs a round trip: one for it all.
        StoreOutcome inserted =
            InsertVoteWithRows(action, vote, confirmed, forwardings, voteId, error);
        // A duplicate ends here and adds no messages or invitations.
        if (inserted != StoreOutcome::Stored) {
            return inserted;
        }
    } else {
        StoreOutcome inserted = InsertVote(action, vote, confirmed, voteId, error);
        if (inserted != StoreOutcome::Stored) {
            return inserted;
        }
        // These rows carry the vote's id, so they must follow the insert. Unconfirmed votes pass
        // held = true and their messages go to the held tables.
        if (!StoreChosen(voteId, forwardings, error) ||
            !StoreMessages(voteId, vote, forwardings, !confirmed, error)) {
            return StoreOutcome::Failed;
        }
    }
    // Runs for both engines as a statement of its own, since it binds the new id, and for
    // unconfirmed votes as well as confirmed ones.
    if (!StoreInvitations(voteId, vote, error)) {
        return StoreOutcome::Failed;
    }
    // An unconfirmed vote gets its link and e-mail after its commit (LinkWaitingVotes).
    return confirmed ? StoreOutcome::Stored : StoreOutcome::AwaitingConfirmation;
}

} // namespace voxserver
