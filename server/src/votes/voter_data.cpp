/*
 * Reads what the database holds about one e-mail address into plain rows, guided by column tables
 * that also name and order the fields of each row. LoadVoterData first collects the votes of the
 * address, then has LoadVote fill in each vote's title and dependent rows, and ends with what
 * hangs on the address itself: invitations received, confirmations, trust and the friend list. A
 * single pair of helpers, SelectOf and RowOf, builds the queries and reads their results from the
 * same table, so the two cannot disagree on column order. Nothing is written to the database.
 */
#include "votes/voter_data.h"

#include <iterator>

#include "storage/database.h"
#include "votes/friend_hashes.h"

namespace voxserver {
namespace {

// LoadVote looks up id and item_id by name in rows read through this list. Without either, FieldOf
// would give "" and std::stoll would throw.
constexpr StoredColumn VoteColumns[] = {
    {"id", true},      {"received_at", false}, {"item_id", true},   {"question_code", false},
    {"email", false},  {"hon", false},         {"first", false},    {"last", false},
    {"addr", false},   {"apt", false},         {"city", false},     {"state", false},
    {"zip5", false},   {"phone", false},       {"vote", false},     {"comments", false},
    {"source", false}, {"erased_at", false},   {"confirmed", true}, {"confirmation_id", true}};
constexpr StoredColumn OfficeColumns[] = {{"vote_id", true}, {"slot", true}, {"code", false}};
constexpr StoredColumn OutboxColumns[] = {{"id", true},
                                          {"vote_id", true},
                                          {"recipient_code", false},
                                          {"recipient_name", false},
                                          {"recipient_address", false},
                                          {"reply_to", false},
                                          {"subject", false},
                                          {"body", false},
                                          {"created_at", false},
                                          {"sent_at", false},
                                          {"attempts", true},
                                          {"last_error", false},
                                          {"sending_at", false},
                                          {"failed_at", false},
                                          {"next_attempt_at", false},
                                          {"temporary_failures", true},
                                          {"last_attempt_at", false},
                                          {"message_id", false},
                                          {"purpose", false},
                                          {"sending_by", false}};
constexpr StoredColumn WebFormColumns[] = {
    {"id", true},        {"vote_id", true},  {"recipient_code", false}, {"recipient_name", false},
    {"web_form", false}, {"subject", false}, {"body", false},           {"created_at", false}};
// There is no vote_id here, so the default condition of RowsOfVote does not fit; LoadVote reaches
// these rows through their outbox_id instead.
constexpr StoredColumn AttemptColumns[] = {
    {"id", true},       {"outbox_id", true},  {"attempted_at", false},
    {"outcome", false}, {"reply_code", true}, {"reason", false}};
// No id is listed for held messages, which is why LoadVote orders them by recipient_code.
constexpr StoredColumn HeldOutboxColumns[] = {{"vote_id", true},
                                              {"recipient_code", false},
                                              {"recipient_name", false},
                                              {"recipient_address", false},
                                              {"reply_to", false},
                                              {"subject", false},
                                              {"body", false}};
constexpr StoredColumn HeldWebFormColumns[] = {{"vote_id", true},         {"recipient_code", false},
                                               {"recipient_name", false}, {"web_form", false},
                                               {"subject", false},        {"body", false}};
constexpr StoredColumn ConfirmationColumns[] = {{"id", true},          {"token_hash", false},
                                                {"email", false},      {"created_at", false},
                                                {"expires_at", false}, {"confirmed_at", false}};
constexpr StoredColumn InvitationColumns[] = {
    {"id", true}, {"address", false}, {"vote_id", true}, {"created_at", false}};

// Lives as long as the program, so that FieldOf can return a reference even when the column is
// absent.
const std::string NoValue;

// "SELECT a, b FROM table WHERE condition ORDER BY order": every name is one of the tables above.
std::string SelectOf(const StoredTable& table, const char* condition, const char* order) {
    // For InvitationTable with "vote_id = ?" and "id" this gives "SELECT id, address, vote_id,
    // created_at FROM invitations WHERE vote_id = ? ORDER BY id".
    std::string sql = "SELECT ";
    for (size_t c = 0; c < table.count; ++c) {
        sql += (c ? ", " : "") + std::string(table.columns[c].name);
    }
    // The condition and order go in as plain text, so they must be fixed strings of the code; the
    // voter's values are bound to the "?" afterwards.
    return sql + " FROM " + table.name + " WHERE " + condition + " ORDER BY " + order;
}

// The statement must come from SelectOf with the same table, since fields are matched by position:
// result column 2 gets the name of table.columns[2].
StoredRow RowOf(const StoredTable& table, const Statement& rows) {
    StoredRow row;
    for (size_t c = 0; c < table.count; ++c) {
        int column = static_cast<int>(c);
        bool null = rows.IsNull(column);
        // A NULL and a stored empty text both give the value "", so the null flag is what tells
        // them apart. Numbers are kept as text too, marked by the number flag.
        row.push_back(
            {table.columns[c].name, null ? "" : rows.Text(column), null, table.columns[c].number});
    }
    return row;
}

// The rows of table that belong to the vote, in order.
bool RowsOfVote(Database& db, const StoredTable& table, const char* order, int64_t voteId,
                std::vector<StoredRow>& rows, const char* condition = "vote_id = ?") {
    std::string sql = SelectOf(table, condition, order);
    Statement select(db, sql.c_str());
    // A condition passed in place of the default must also have exactly one "?", for the vote's
    // id.
    select.Bind(1, voteId);
    while (select.Step()) {
        rows.push_back(RowOf(table, select));
    }
    // Step returns false at the end of the rows as well as on an error, so Failed decides which it
    // was. Rows read before an error stay in the list.
    return !select.Failed();
}

// Expects vote.vote to be filled already, as both ids come from it.
bool LoadVote(Database& db, VoterVote& vote) {
    int64_t id = std::stoll(FieldOf(vote.vote, "id"));
    Statement title(db, "SELECT title FROM items WHERE id = ?");
    title.Bind(1, std::stoll(FieldOf(vote.vote, "item_id")));
    // An item that is not found leaves the title empty and is no failure.
    if (title.Step()) {
        vote.actionTitle = title.Text(0);
    }
    // The chain stops at the first read that fails, leaving the later lists empty.
    return !title.Failed() && RowsOfVote(db, OfficeTable, "slot", id, vote.offices) &&
           RowsOfVote(db, OutboxTable, "id", id, vote.messages) &&
           RowsOfVote(db, AttemptTable, "id", id, vote.attempts,
                      "outbox_id IN (SELECT id FROM outbox WHERE vote_id = ?)") &&
           RowsOfVote(db, WebFormTable, "id", id, vote.webFormMessages) &&
           RowsOfVote(db, HeldOutboxTable, "recipient_code", id, vote.heldMessages) &&
           RowsOfVote(db, HeldWebFormTable, "recipient_code", id, vote.heldWebFormMessages) &&
           RowsOfVote(db, InvitationTable, "id", id, vote.invitations);
}

} // namespace

// The count is taken from the array, so a column added there reaches the query and the rows
// without a change here.
const StoredTable VoteTable{"votes", VoteColumns, std::size(VoteColumns)};
const StoredTable OfficeTable{"vote_recipients", OfficeColumns, std::size(OfficeColumns)};
const StoredTable OutboxTable{"outbox", OutboxColumns, std::size(OutboxColumns)};
const StoredTable WebFormTable{"web_form_messages", WebFormColumns, std::size(WebFormColumns)};
const StoredTable AttemptTable{"outbox_attempts", AttemptColumns, std::size(AttemptColumns)};
const StoredTable HeldOutboxTable{"held_outbox", HeldOutboxColumns, std::size(HeldOutboxColumns)};
const StoredTable HeldWebFormTable{"held_web_form_messages", HeldWebFormColumns,
                                   std::size(HeldWebFormColumns)};
const StoredTable ConfirmationTable{"confirmations", ConfirmationColumns,
                                    std::size(ConfirmationColumns)};
const StoredTable InvitationTable{"invitations", InvitationColumns, std::size(InvitationColumns)};

// The reference points into the row, or to NoValue, so the row must outlive its use. Use
// FieldIsNull where "" could mean NULL.
const std::string& FieldOf(const StoredRow& row, const char* column) {
    for (const StoredField& field : row) {
        if (field.column == column) {
            return field.value;
        }
    }
    return NoValue;
}

// A column the row does not have counts as null, in line with the "" that FieldOf gives for it.
bool FieldIsNull(const StoredRow& row, const char* column) {
    for (const StoredField& field : row) {
        if (field.column == column) {
            return field.null;
        }
    }
    return true;
}

// Starts from an empty VoterData, so nothing of an earlier call remains. On false, data may be
// partly filled and should not be used.
bool LoadVoterData(Database& db, const std::string& email, VoterData& data, std::string& error) {
    data = VoterData{};
    data.email = StoredAddress(email);
    std::string sql = SelectOf(VoteTable, "email = ?", "received_at, id");
    // Erasing a vote replaces its email by "erased-" and its id (vote 7 gets "erased-7"), so
    // erased votes no longer match the address.
    Statement votes(db, sql.c_str());
    votes.Bind(1, data.email);
    while (votes.Step()) {
        // The initializers follow the member order of VoterVote: the row, an empty title and seven
        // empty lists that LoadVote fills.
        data.votes.push_back({RowOf(VoteTable, votes), "", {}, {}, {}, {}, {}, {}, {}});
    }
    bool ok = !votes.Failed();
    for (VoterVote& vote : data.votes) {
        // After one failure ok stays false and the remaining votes are skipped.
        ok = ok && LoadVote(db, vote);
    }
    // Matches by address, unlike the invitations in LoadVote, which match by vote_id. Only the
    // time is read, so that nothing points to the vote of the person who invited.
    Statement invited(db, "SELECT created_at FROM invitations WHERE address = ? ORDER BY id");
    invited.Bind(1, data.email);
    while (ok && invited.Step()) {
        data.invitedAt.push_back(invited.Text(0));
    }
    if (!ok || invited.Failed()) {
        error = "cannot read the voter's data: " + db.LastError();
        return false;
    }
    std::string confirmations = SelectOf(ConfirmationTable, "email = ?", "id");
    Statement links(db, confirmations.c_str());
    links.Bind(1, data.email);
    while (links.Step()) {
        data.confirmations.push_back(RowOf(ConfirmationTable, links));
    }
    Statement trusted(db, "SELECT confirmed_at FROM trusted_senders WHERE email = ?");
    // No row leaves trustedSince empty, which stands for an address that is not trusted.
    if (trusted.Bind(1, data.email).Step()) {
        data.trustedSince = trusted.Text(0);
    }
    if (links.Failed() || trusted.Failed()) {
        error = "cannot read the voter's confirmations: " + db.LastError();
        return false;
    }
    std::string key;
    // The key has to be loaded before FriendListed can look the address up.
    if (!LoadFriendKey(db, key, error)) {
        return false;
    }
    data.friendListed = FriendListed(db, key, data.email);
    return true;
}

} // namespace voxserver
