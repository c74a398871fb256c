// Votes from many clients at once, each voter with friends of their own, posted as the program
// posts them (one connection per vote); and the check that every invitation is filed under the
// voter who sent it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "campaign/campaign.h"

namespace voxserver {

class Database;

struct VoteLoad {
    int clients = 4;
    int votesPerClient = 150;
    int friendsPerVote = 400;
    std::string tag = "load"; // sets the voters of one load apart from another's
};

// The voter of one vote, and friend k of that voter: an address that names its voter.
std::string LoadVoter(const VoteLoad& load, int client, int vote);
std::string LoadFriend(const VoteLoad& load, int client, int vote, int k);

struct LoadReplies {
    int64_t stored = 0;                    // "OK"
    int64_t duplicate = 0;                 // "VOTED"
    int64_t other = 0;                     // anything else, or no reply
    std::vector<std::string> acknowledged; // voters whose vote was answered "OK"
    std::string firstOther;                // the first unexpected reply, for the message
};

// The clients post at the same time, each its votes in turn, on action (as the program builds
// the body: all its recipients checked, the friends one per line).
LoadReplies PostVoteLoad(int port, const CampaignItem& action, const VoteLoad& load);

struct InvitationAudit {
    int64_t invitations = 0; // rows of the load's voters
    int64_t misfiled = 0;    // under a vote of another voter, or an address no voter sent
    std::string firstMisfiled;
};
InvitationAudit AuditInvitations(Database& db, const VoteLoad& load);

// Posts a vote body as the program does; everything received until the server closed.
std::string PostProgramVote(int port, const std::string& body);
// The status word of a reply as the program reads it ("OK", "VOTED", ...); "" when none.
std::string ReplyWord(const std::string& raw);

} // namespace voxserver
