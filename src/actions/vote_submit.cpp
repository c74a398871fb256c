// The vote: its checks, its request and the web-link form of the same body.
#include <cstring>

#include "actions/action_page.h"
#include "actions/actions_menu.h"
#include "actions/comments_friends.h"
#include "wire/vote_form.h"
#include "contacts/contacts_state.h"
#include "deployment_settings.h"
#include "exchange/exchange_engine.h"
#include "shell/command_ids.h"
#include "shell/info_links.h"
#include "shell/main_window.h"
#include "shell/messages.h"
#include "shell/pages.h"
#include "shell/tray.h"
#include "text/bounded_text.h"

namespace {

namespace text {
constexpr char NoContact[] =
    "To vote you must first select \"Setup Contact Information\" from the menu.";
constexpr char NoSlots[] = "To load the available questions select \"Refresh/Enable Menu Above\" "
                           "from the \"Current Priority Actions\" menu.";
constexpr char AlreadyVoted[] =
    "You have already voted on this question.  Thank you for your participation.";
constexpr char NoChoice[] = "You have not voted Yes/No on the question.";
constexpr char SelectAction[] = "Please select an action from the \"Current Priority Actions\" "
                                "menu before selecting this function.";
} // namespace text

// Handed to StartExchange as the capacity for the reply to a vote.
constexpr size_t VoteReplyCapacity = 5000;

// Guards each use of CurrentSlot as an index into slots.Slot, since the forward page is shown
// without one of the ordinary slots.
bool SlotSelected() {
    return slots.CurrentSlot >= 0 && slots.CurrentSlot < SlotTotal;
}

// Serves the recipient boxes and the Yes/No buttons alike; an id with no control on the page reads
// as unchecked.
bool Checked(int id) {
    return IsDlgButtonChecked(mainWindow.Window, id) == BST_CHECKED;
}

} // namespace

// Reads the recipient boxes from the window but the choice, comments and friends from stored
// state, so CmdSubmitVote must set vote.VoteChoice before calling it.
bool BuildVoteRequest(int webLink) {
    char homePage[sizeof settings::ServerWebHost + 32];
    FormatText(homePage, "http://%s/main_index.php", settings::ServerWebHost);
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
    // Taken after the branch above, which may just have refreshed the code from the slot. The
    // input holds pointers, not copies, so their targets must stay unchanged until BuildVoteBody
    // returns.
    input.QuestionCode = slots.CurrentQuestionCode;
    for (int k = 0; k < RecipientTotal; ++k) {
        input.RecipientCode[k] = vote.RecipientCode[k];
        input.RecipientChecked[k] = Checked(control::RecipientBox[k]);
    }
    input.Posting = webLink == 0;
    input.Comments = notes.CommentsText;
    // A null pointer means that no list is stored.
    input.Friends = notes.FriendsList ? notes.FriendsList.data() : nullptr;

    GlobalBlock body;
    if (!body.Allocate(VoteBodyCapacity(input)))
        return false;
    size_t length = BuildVoteBody(body.data(), body.size(), input);
    if (length == 0)
        return false;
    // The link path returns before the exchange state is touched, so opening a link leaves
    // RequestBuffer and the Submitted fields as they were.
    if (webLink) {
        if (!vote.WebLink.Allocate(WebLinkCapacity(length, settings::ServerWebHost)) ||
            BuildWebLink(vote.WebLink.data(), vote.WebLink.size(), body.data(),
                         settings::ServerWebHost) == 0)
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
    // Cleared for the new request, so that no length from an earlier reply is carried over.
    exchange.ReceivedLength = 0;
    // The reply may come after the user has moved on: it applies to what was sent.
    CopyText(vote.SubmittedEmail, contacts.CurrentActivist.email);
    CopyText(vote.SubmittedCode, slots.CurrentQuestionCode);
    vote.SubmittedSlot = SlotSelected() ? slots.CurrentSlot : NoSlot;
    return true;
}

// The checks run from the contact to the loaded questions, an idle exchange, an earlier vote and
// finally the choice. Each failure ends the command before any request is built.
void CmdSubmitVote(int /*command*/) {
    vote.WebLinkMode = 0;
    RestartAutoHide();
    if (contacts.ContactLoaded != 1) {
        ShowMessage(text::NoContact);
        return;
    }
    if (slots.SlotCount <= 0) {
        ShowMessage(text::NoSlots);
        return;
    }
    // Its busy test comes first: restarting the socket library would cut an exchange under way.
    if (!ExchangePrelude(ExchangeSubmit))
        return;
    // The vote is looked up by address and question code together, so another activist can still
    // vote on the same question.
    if (HasVoted(contacts.CurrentActivist.email, slots.CurrentQuestionCode)) {
        ShowMessage(text::AlreadyVoted);
        return;
    }
    // VoteChoice changes only when a button is set; with neither, the command stops and the old
    // value stays.
    if (Checked(control::YesButton)) {
        vote.VoteChoice = 1;
    } else if (Checked(control::NoButton)) {
        vote.VoteChoice = 0;
    } else {
        ShowMessage(text::NoChoice);
        return;
    }
    // Must come before the build, which fills exchange.RequestBuffer for StartExchange to send;
    // releasing afterwards could discard the new request.
    ReleaseExchangeBuffers();
    // False means that memory or space ran out, and the exchange is not started.
    if (!BuildVoteRequest(0))
        return;
    StartExchange(ExchangeSubmit, VoteReplyCapacity);
}

void CmdFullWebPage(int /*command*/) {
    // Only a page that stands for a question or for forwarding has something to link to; other
    // pages get the message instead.
    bool actionPage = pages.PageMode == PageAction;
    bool forwardPage = pages.PageMode == PageInfo && pages.InfoKind == InfoForward;
    if (!actionPage && !forwardPage) {
        ShowMessage(text::SelectAction);
        return;
    }
    // Set before the build, as CmdSubmitVote sets 0, so the mode shows which command ran last.
    vote.WebLinkMode = 1;
    BuildVoteRequest(1);
}
