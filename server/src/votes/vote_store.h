// Storing a vote: the vote, its recipients, one outbox message per recipient and the friends'
// invitations, in one transaction committed before the reply is sent.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "campaign/campaign.h"
#include "storage/database.h"
#include "votes/confirmations.h"
#include "votes/vote_intake.h"
#include "votes/vote_limits.h"

namespace voxserver {

class Database;

// Stored: forwarded (or counted) at once. AwaitingConfirmation: stored, its forwarding held
// until its voter confirms by e-mail. AwaitingLink: the same, told before the vote's link is
// made, so that whether an e-mail comes for it is not known yet (its voter may confirm another
// vote first, and then it goes without). Refused: over a bound on votes, not stored.
enum class StoreOutcome { Stored, Duplicate, Failed, AwaitingConfirmation, Refused, AwaitingLink };

// What the writer asks of votes beyond their form: confirmation and bounds.
struct VotePolicy {
    ConfirmationSettings confirmation;
    VoteLimits limits;              // none unless given
    std::function<int64_t()> clock; // seconds since 1970; the system's clock when empty
    std::function<void(const std::string&)> problem; // told what the writer's jobs could not do
    int64_t Now() const;
};

struct Forwarding; // a recipient the vote is forwarded to, and how

// The statements that store a vote, prepared once for a connection and reused for every vote.
class VoteWriter {
  public:
    explicit VoteWriter(Database& db, VotePolicy policy = {});
    bool Ok() const;
    // Stores the vote inside a transaction the caller holds (and rolls back on Failed). client:
    // the address the vote came from, for the bounds. On Refused, error is the line to log for
    // the bound's window, empty once that window has been logged.
    StoreOutcome Store(const Campaign& campaign, const PublishedItem& action,
                       const VoteSubmission& vote, std::string& error,
                       const std::string& client = "");
    // On PostgreSQL, a vote that is one statement alone (no bounds to count, no confirmation,
    // no friends to invite) sent ahead with the votes around it (Database::Send); false when
    // it was not sent and goes through Store. SentOutcome reads its answer.
    bool Send(const Campaign& campaign, const PublishedItem& action, const VoteSubmission& vote);
    static StoreOutcome SentOutcome(const SentAnswer& answer, std::string& error);
    // Links the votes stored waiting for their voter's confirmation (in a transaction of its
    // own, outside the votes').
    LinkRound LinkWaitingVotes(size_t max, std::string& error);
    // The same inside the caller's transaction (LinkWaitingVotesHere).
    LinkRound LinkWaitingVotesHere(size_t max, std::string& error);
    // Told of a link job that failed, for the log.
    void ReportProblem(const std::string& problem) const;

  private:
    StoreOutcome Refusal(const LimitVerdict& verdict, const std::string& client,
                         std::string& error) const;
    // The statement that inserts rows of columns values each, "head VALUES (?, ...), ...",
    // prepared the first time a vote has that many.
    using RowInserts = std::map<size_t, std::unique_ptr<Statement>>;
    Statement& Rows(RowInserts& inserts, const char* head, int columns, size_t rows);
    // The steps of Store; each false (with error) when the database refuses.
    StoreOutcome InsertVote(const PublishedItem& action, const VoteSubmission& vote, bool confirmed,
                            int64_t& voteId, std::string& error);
    bool StoreChosen(int64_t voteId, const std::vector<Forwarding>& forwardings,
                     std::string& error);
    // held: the vote waits for its confirmation, and so do its messages.
    bool StoreMessages(int64_t voteId, const VoteSubmission& vote,
                       const std::vector<Forwarding>& forwardings, bool held, std::string& error);
    bool StoreInvitations(int64_t voteId, const VoteSubmission& vote, std::string& error);
    // On PostgreSQL the vote, its recipients and its messages in one statement (one exchange
    // with the database): Stored with voteId, Duplicate, or Failed with error.
    StoreOutcome InsertVoteWithRows(const PublishedItem& action, const VoteSubmission& vote,
                                    bool confirmed, const std::vector<Forwarding>& forwardings,
                                    int64_t& voteId, std::string& error);
    Statement& VoteWithRows(bool held, size_t chosen, size_t byMail, size_t byWebForm);
    Statement& BoundVoteWithRows(const PublishedItem& action, const VoteSubmission& vote,
                                 bool confirmed, const std::vector<Forwarding>& forwardings);

    Database& db_;
    VotePolicy policy_;
    Statement insert_;
    // A vote's recipients, outbox messages and web form messages: each in one statement.
    RowInserts chosen_;
    RowInserts outbox_;
    RowInserts webForm_; // offices that take mail by web form only
    // The same messages held until the vote is confirmed.
    RowInserts heldOutbox_;
    RowInserts heldWebForm_;
    // On PostgreSQL: the one statement per shape of vote (held, recipients, by mail, web form).
    std::map<std::tuple<bool, size_t, size_t, size_t>, std::unique_ptr<Statement>> voteWithRows_;
    Statement& Invitations(size_t friends);
    std::map<size_t, std::unique_ptr<Statement>> invitations_; // by the number of friends
    std::string friendKey_; // the key of the friends never to invite
    bool haveFriendKey_ = false;
    LimitCounter limits_;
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
