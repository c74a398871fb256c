// Votes as the program builds them, with its own form encoder.
#pragma once
#include <cstring>
#include <string>

#include "campaign/campaign.h"
#include "model/activist.h"
#include "text/bounded_text.h"
#include "votes/vote_intake.h"
#include "wire/vote_form.h"

namespace voxserver {

inline Activist SampleActivist(const char* email = "jane.doe@example.org") {
    Activist a{};
    CopyText(a.email, email);
    CopyText(a.hon, "2");
    CopyText(a.first, "Jane");
    CopyText(a.last, "Doe");
    CopyText(a.addr, "12 Elm Street");
    CopyText(a.apt, "Apt. 4/B");
    CopyText(a.city, "Springfield");
    CopyText(a.state, "IL");
    CopyText(a.zip5, "62701");
    CopyText(a.phone, "+1 217 555 0100");
    return a;
}

// A decoded vote of Ann Lee of Dayton on the demo's first action; tests set what they vary.
inline VoteSubmission SampleSubmission(const char* email = "ann@example.org") {
    VoteSubmission vote;
    vote.email = email;
    vote.first = "Ann";
    vote.last = "Lee";
    vote.addr = "1 Main St";
    vote.city = "Dayton";
    vote.state = "OH";
    vote.zip5 = "45402";
    vote.vote = "Yes";
    vote.questionCode = "water26";
    return vote;
}

// The program's posted body for a vote on action with the given recipient boxes checked.
inline std::string ProgramVoteBody(const CampaignItem& action, const Activist& activist, int yes,
                                   const bool (&checked)[5],
                                   const char* comments = "I care about this.",
                                   const char* friends = nullptr) {
    VoteFormInput input{};
    input.Contact = &activist;
    input.VoteChoice = yes;
    input.QuestionCode = action.name.c_str();
    for (size_t k = 0; k < 5; ++k) {
        input.RecipientCode[k] =
            k < action.recipients.size() ? action.recipients[k].code.c_str() : "";
        input.RecipientChecked[k] = checked[k] && k < action.recipients.size();
    }
    input.Posting = true;
    input.Comments = comments;
    input.Friends = friends;
    input.QLink = action.link.c_str();
    std::string body(VoteBodyCapacity(input), '\0');
    size_t length = BuildVoteBody(body.data(), body.size(), input);
    body.resize(length);
    return body;
}

} // namespace voxserver
