#include "actions/action_page.h"

VoteState vote;

void BuildActionPage() {}
void OnSubmitButton(int /*controlId*/) {}
void CmdSubmitVote(int /*command*/) {}
void CmdFullWebPage(int /*command*/) {}
bool BuildVoteRequest(int /*webLink*/) {
    return false;
}
void ApplySubmissionOutcome(char* body, size_t /*length*/) {}
