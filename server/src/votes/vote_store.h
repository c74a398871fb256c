// Storing a vote: the vote, its recipients, one outbox message per recipient and the friends'
// invitations, in one transaction committed before the reply is sent.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "campaign/campaign.h"
#include "storage/database.h"
#include "votes/vote_intake.h"

namespace voxserver {

class Database;

enum class StoreOutcome { Stored, Duplicate, Failed };

struct Forwarding; // a recipient the vote is forwarded to, and how

// The statements that store a vote, prepared once for a connection and reused for every vote.
class VoteWriter {
  public:
    explicit VoteWriter(Database& db);
    bool Ok() const;
    // Stores the vote inside a transaction the caller holds (and rolls back on Failed).
    StoreOutcome Store(const Campaign& campaign, const PublishedItem& action,
                       const VoteSubmission& vote, std::string& error);

  private:
    // The statement that inserts rows of columns values each, "head VALUES (?, ...), ...",
    // prepared the first time a vote has that many.
    using RowInserts = std::map<size_t, std::unique_ptr<Statement>>;
    Statement& Rows(RowInserts& inserts, const char* head, int columns, size_t rows);
    // The steps of Store; each false (with error) when the database refuses.
    StoreOutcome InsertVote(const PublishedItem& action, const VoteSubmission& vote,
                            int64_t& voteId, std::string& error);
    bool StoreChosen(int64_t voteId, const std::vector<Forwarding>& forwardings,
                     std::string& error);
    bool StoreMessages(int64_t voteId, const VoteSubmission& vote,
                       const std::vector<Forwarding>& forwardings, std::string& error);
    bool StoreInvitations(int64_t voteId, const VoteSubmission& vote, std::string& error);

    Database& db_;
    Statement insert_;
    // A vote's recipients, outbox messages and web form messages: each in one statement.
    RowInserts chosen_;
    RowInserts outbox_;
    RowInserts webForm_; // offices that take mail by web form only
    Statement invite_;
    std::string friendKey_; // the key of the friends never to invite
    bool haveFriendKey_ = false;
};

struct ForwardMessage {
    std::string subject;
    std::string body;
};
// The message forwarded to one recipient of the vote (lines ended by LF).
ForwardMessage ComposeForward(const CampaignItem& action, const RecipientEntry& entry,
                              const Recipient& recipient, const VoteSubmission& vote);
// "Ms. Jane Roe": honorific, first and last name.
std::string VoterName(const VoteSubmission& vote);

} // namespace voxserver
