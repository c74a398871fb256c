#include "exchange/vote_outcome.h"

#include <cstring>

#include "actions/actions_menu.h"
#include "model/action_slots.h"
#include "model/activist.h"
#include "platform/command_ids.h"
#include "platform/handle_owners.h"
#include "platform/registry.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "text/web_text.h"
#include "window/commands.h"
#include "window/menu_items.h"
#include "wire/vote_reply.h"

namespace {
constexpr char ThanksTitle[] = "Your submission has been completed.";
constexpr char VotedData[] = "voted";

// The server's message without its markup, cut to fit the information page's text.
void TakeServerMessage(const char* message) {
    size_t length = strlen(message);
    GlobalBlock text, scratch;
    if (!text.Allocate(StrippedMessageCapacity(length)) || !scratch.Allocate(length + 1)) {
        pages.InfoText[0] = '\0';
        return;
    }
    memcpy(text.data(), message, length + 1);
    StripMarkup(text.data(), scratch.data());
    CopyMessageCut(pages.InfoText, sizeof pages.InfoText, text.data());
}

void EmptySubmittedComments(int32_t slot) {
    if (slot < 0 || slot >= SlotTotal)
        return;
    slotMemory.SlotComments[slot][0] = '\0';
    if (pages.PageMode == PageAction && slots.CurrentSlot == slot)
        SetDlgItemTextA(mainWindow.Window, control::CommentsBox, "");
}

// Under the activist the request was built for; only a checked address names a key.
void RecordVoted() {
    if (CheckEmailFormat(vote.SubmittedEmail) != 0)
        return;
    char subs[sizeof vote.SubmittedEmail + 8];
    FormatText(subs, "%s\\subs", vote.SubmittedEmail);
    WriteUserValue(RecordPrefix, subs, vote.SubmittedCode, VotedData);
}
} // namespace

void ApplySubmissionOutcome(char* body, size_t length) {
    size_t message = FindReplyMessage(body, length);
    if (message == 0)
        return;
    // The body may hold bytes after its terminator; the message ends at the first zero.
    GlobalBlock received;
    if (!received.Allocate(length - message + 1))
        return;
    memcpy(received.data(), body + message, length - message);
    TakeServerMessage(received.data());
    EmptySubmittedComments(vote.SubmittedSlot);
    // The page left keeps what was typed on it, as when the user picks another page.
    SaveLeavingSlot();
    pages.PageMode = PageInfo;
    pages.InfoKind = InfoThanks;
    CopyText(pages.InfoTitle, ThanksTitle);
    SendCommand(command::CmdShowPage);
    RecordVoted();
    if (vote.SubmittedSlot >= 0 && vote.SubmittedSlot < SlotTotal)
        SetActionMenuItem(vote.SubmittedSlot, nullptr, 3);
}
