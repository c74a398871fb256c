// The action page's controls, the vote's checks and request, the web link, and the outcome.
#pragma once
#include <cstddef>
#include <cstdint>

#include "model/action_slots.h"
#include "model/activist.h"
#include "shell/win_handles.h"

struct VoteState {
    int VoteChoice; // 1 Yes, 0 No
    int WebLinkMode;
    char RecipientCaption[RecipientTotal][128];
    char RecipientCode[RecipientTotal][128];
    // What the posted request was built for; the outcome applies to these.
    char SubmittedEmail[128];
    char SubmittedCode[16];
    int32_t SubmittedSlot = NoSlot;
    // The last web link built (zero-terminated), in a block of its own so that an exchange
    // under way is not disturbed.
    GlobalBlock WebLink;
};
extern VoteState vote;

void BuildActionPage();
void OnSubmitButton(int controlId);
void CmdSubmitVote(int command);
void CmdFullWebPage(int command);
// Builds the vote body in web-link mode (webLink 1: the link into vote.WebLink, then opened in
// the browser) or for posting (the request text into the exchange's RequestBuffer, and what it
// was built for into vote.Submitted*). Returns false when memory is short.
bool BuildVoteRequest(int webLink);
void ApplySubmissionOutcome(char* body, size_t length);
