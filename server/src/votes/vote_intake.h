// Reading a posted vote: the form decoded and every field checked against the published action.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "campaign/campaign.h"
#include "model/honorifics.h"
#include "wire/vote_form.h"

namespace voxserver {

// The longest texts the program sends: its buffers' sizes less the terminator.
inline constexpr size_t ContactFieldMax = ActivistFieldSize - 1;
inline constexpr size_t CommentsMax = CommentsSize - 1;
// Invitations kept from one vote; a longer list (an imported address book) is cut, not refused.
inline constexpr size_t FriendsMax = 500;
// The largest vote body accepted; larger ones get 413.
inline constexpr size_t VoteBodyMax = ::VoteBodyMax;

struct VoteSubmission {
    std::string email, hon, first, last, addr, apt, city, state, zip5, phone;
    std::string vote; // "Yes" or "No"
    std::string questionCode;
    std::vector<RecipientEntry> offered; // the action's recipients for this voter's address
    std::vector<size_t> recipients;      // the chosen ones: indexes into offered, in order
    std::vector<std::string> dropped;    // recipient fields naming none of offered
    std::string comments;
    std::vector<std::string> friends; // lower-case, sorted, without duplicates
    std::string source;               // the "tref" field: "voxmain" for the program
    bool FromProgram() const { return source == "voxmain"; }
};

enum class IntakeStatus { Malformed, UnknownQuestion, Ready };

struct VoteIntake {
    IntakeStatus status = IntakeStatus::Malformed;
    std::string problem; // why a body is malformed, for the log and the 400 reply
    VoteSubmission vote;
    const PublishedItem* action = nullptr;
};

// Decodes and checks a vote body. UnknownQuestion: qnum names no published action (it may be one
// withdrawn since, which the caller can tell apart).
VoteIntake ReadVote(std::string_view body, const Campaign& campaign);

} // namespace voxserver
