#include "exchange/vote_submission.h"

#include <cstddef>

#include "actions/vote_request.h"
#include "exchange/exchange_engine.h"
#include "platform/command_ids.h"
#include "platform/messages.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "window/menu_items.h"
#include "window/tray.h"
#include "wire/vote_form.h"

namespace {

namespace text {
constexpr char NoContact[] =
    "To vote you must first select \"Setup Contact Information\" from the menu.";
constexpr char NoSlots[] = "To load the available questions select \"Refresh/Enable Menu Above\" "
                           "from the \"Current Priority Actions\" menu.";
constexpr char AlreadyVoted[] =
    "You have already voted on this question.  Thank you for your participation.";
constexpr char NoChoice[] = "You have not voted Yes/No on the question.";
// %u: the largest vote the server takes, in KB.
constexpr char TooLarge[] = "Your vote is too large to send.  The server takes at most %u KB; "
                            "please shorten your friends list or your comments and try again.";
} // namespace text

constexpr size_t VoteReplyCapacity = 5000;

bool Checked(int id) {
    return IsDlgButtonChecked(mainWindow.Window, id) == BST_CHECKED;
}

} // namespace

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
    // Before the prelude, whose connection test would already reach the server.
    if (VoteBodyTooLarge()) {
        char message[sizeof text::TooLarge + 16];
        FormatText(message, text::TooLarge, static_cast<unsigned>(VoteBodyMax / 1024));
        ShowMessage(message);
        return;
    }
    // Its busy test comes first: restarting the socket library would cut an exchange under way.
    if (!ExchangePrelude(ExchangeSubmit))
        return;
    if (HasVoted(contacts.CurrentActivist.email, slots.CurrentQuestionCode)) {
        ShowMessage(text::AlreadyVoted);
        return;
    }
    if (Checked(control::YesButton)) {
        vote.VoteChoice = 1;
    } else if (Checked(control::NoButton)) {
        vote.VoteChoice = 0;
    } else {
        ShowMessage(text::NoChoice);
        return;
    }
    ReleaseExchangeBuffers();
    if (!BuildVoteRequest(0))
        return;
    StartExchange(ExchangeSubmit, VoteReplyCapacity);
}
