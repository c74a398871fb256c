// Everything stored about one voter's e-mail address, read as it stands: their votes, the offices
// each chose, the messages made from each (sent or waiting), the web form messages and the
// invitations each caused, and what is stored about the address as a friend.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace voxserver {

class Database;

// One column of a stored row, under the column's own name.
struct StoredField {
    std::string column;
    std::string value; // the text as stored ("" when null)
    bool null = false;
    bool number = false;
};
using StoredRow = std::vector<StoredField>;
// The value of column ("" when the row has none).
const std::string& FieldOf(const StoredRow& row, const char* column);
bool FieldIsNull(const StoredRow& row, const char* column);

struct VoterVote {
    StoredRow vote;                         // its row of votes
    std::string actionTitle;                // the action voted on
    std::vector<StoredRow> offices;         // vote_recipients, by slot
    std::vector<StoredRow> messages;        // outbox, by id
    std::vector<StoredRow> attempts;        // outbox_attempts of those messages, by id
    std::vector<StoredRow> webFormMessages; // web_form_messages, by id
    // The messages held until the voter confirms the vote (held_outbox, held_web_form_messages).
    std::vector<StoredRow> heldMessages;
    std::vector<StoredRow> heldWebFormMessages;
    std::vector<StoredRow> invitations; // invitations, by id: the friends it invited
};

struct VoterData {
    std::string email; // lower-cased as stored
    std::vector<VoterVote> votes;
    // Invitations to this address that other voters' votes caused (who they were is theirs).
    std::vector<std::string> invitedAt;
    bool friendListed = false;            // on the list of addresses never to invite
    std::vector<StoredRow> confirmations; // the confirmation links sent to the address, by id
    std::string trustedSince;             // "": not a trusted sender
};

// The tables and columns read, in order: what the export holds, and what erasing goes through.
struct StoredColumn {
    const char* name;
    bool number;
};
struct StoredTable {
    const char* name;
    const StoredColumn* columns;
    size_t count;
};
extern const StoredTable VoteTable, OfficeTable, OutboxTable, AttemptTable, WebFormTable,
    HeldOutboxTable, HeldWebFormTable, ConfirmationTable, InvitationTable;

// Reads what is stored about email; false with error set when the database fails.
bool LoadVoterData(Database& db, const std::string& email, VoterData& data, std::string& error);

} // namespace voxserver
