#include "actions/vote_request.h"

#include <cstring>

#include "deployment_settings.h"
#include "model/action_slots.h"
#include "platform/command_ids.h"
#include "platform/handle_owners.h"
#include "platform/messages.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "window/shell_open.h"
#include "wire/vote_form.h"

namespace {

namespace text {
constexpr char SelectAction[] = "Please select an action from the \"Current Priority Actions\" "
                                "menu before selecting this function.";
} // namespace text

bool SlotSelected() {
    return slots.CurrentSlot >= 0 && slots.CurrentSlot < SlotTotal;
}

// A recipient box that was not created gives 0 here, which reads as unchecked.
bool Checked(int id) {
    return IsDlgButtonChecked(mainWindow.Window, id) == BST_CHECKED;
}

// The vote's form input from the page; homePage is the link of a vote with no slot selected.
VoteFormInput PageVoteInput(int webLink, const char* homePage) {
    VoteFormInput input{};
    input.Contact = &contacts.CurrentActivist;
    input.VoteChoice = vote.VoteChoice;
    if (SlotSelected()) {
        const ActionSlot& slot = slots.Slot[slots.CurrentSlot];
        CopyText(slots.CurrentQuestionCode, slot.QuestionCode);
        input.QLink = slot.Link;
    } else {
        input.QLink = homePage;
    }
    input.QuestionCode = slots.CurrentQuestionCode;
    for (int k = 0; k < RecipientTotal; ++k) {
        input.RecipientCode[k] = vote.RecipientCode[k];
        input.RecipientChecked[k] = Checked(control::RecipientBox[k]);
    }
    input.Posting = webLink == 0;
    input.Comments = notes.CommentsText;
    input.Friends = notes.FriendsList ? notes.FriendsList.data() : nullptr;
    return input;
}

// Builds the body of the vote on the page into body; its length, 0 when memory is short.
size_t BuildPageVoteBody(int webLink, GlobalBlock& body) {
    char homePage[sizeof settings::ServerSite + 32];
    FormatText(homePage, "%s/main_index.php", settings::ServerSite);
    VoteFormInput input = PageVoteInput(webLink, homePage);
    if (!body.Allocate(VoteBodyCapacity(input)))
        return 0;
    return BuildVoteBody(body.data(), body.size(), input);
}

} // namespace

bool VoteBodyTooLarge() {
    GlobalBlock body;
    return BuildPageVoteBody(0, body) > VoteBodyMax;
}

bool BuildVoteRequest(int webLink) {
    GlobalBlock body;
    size_t length = BuildPageVoteBody(webLink, body);
    if (length == 0)
        return false;
    if (webLink) {
        if (!vote.WebLink.Allocate(WebLinkCapacity(length, settings::ServerSite)) ||
            BuildWebLink(vote.WebLink.data(), vote.WebLink.size(), body.data(),
                         settings::ServerSite) == 0)
            return false;
        OpenAddress(vote.WebLink.data());
        return true;
    }
    GlobalBlock& request = exchange.RequestBuffer;
    if (!request.Allocate(VotePostCapacity(length, settings::ServerHostPort)))
        return false;
    if (BuildVotePost(request.data(), request.size(), body.data(), length,
                      settings::ServerHostPort) == 0)
        return false;
    exchange.ReceivedLength = 0;
    // The reply may come after the user has moved on: it applies to what was sent.
    CopyText(vote.SubmittedEmail, contacts.CurrentActivist.email);
    CopyText(vote.SubmittedCode, slots.CurrentQuestionCode);
    vote.SubmittedSlot = SlotSelected() ? slots.CurrentSlot : NoSlot;
    return true;
}

void CmdFullWebPage(int /*command*/) {
    bool actionPage = pages.PageMode == PageAction;
    // The forward page is an info page, so it takes both the page mode and the info kind to
    // recognise it.
    bool forwardPage = pages.PageMode == PageInfo && pages.InfoKind == InfoForward;
    if (!actionPage && !forwardPage) {
        ShowMessage(text::SelectAction);
        return;
    }
    vote.WebLinkMode = 1;
    BuildVoteRequest(1);
}
