#include "actions/actions_menu.h"

#include <windows.h>

#include "model/action_slots.h"
#include "platform/command_ids.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "window/commands.h"
#include "window/page_controls.h"

namespace {

bool IsActionSlot(int32_t slot) {
    return slot >= 0 && slot < SlotTotal;
}

// Selects a slot (0..5) or the forward page and rebuilds the page.
void SelectSlot(int32_t slot, const char* questionCode) {
    pages.InfoKind = InfoNone;
    SaveLeavingSlot();
    DestroyContactControls(); // does nothing when the page left is the action page
    pages.PageMode = PageAction;
    slots.CurrentSlot = slot;
    CopyText(slots.CurrentQuestionCode, questionCode);
    SendCommand(command::CmdShowPage);
}

} // namespace

void SaveLeavingSlot() {
    if (pages.PageMode != PageAction || !IsActionSlot(slots.CurrentSlot))
        return;
    const int32_t slot = slots.CurrentSlot;
    if (HWND comments = GetDlgItem(mainWindow.Window, control::CommentsBox))
        GetWindowTextA(comments, slotMemory.SlotComments[slot], CommentsSize);
    // During a feed the states just received survive the page switch the feed causes.
    if (exchange.ExchangeKind == ExchangeFeed)
        return;
    for (int k = 0; k < RecipientTotal; ++k)
        slotMemory.SlotRecipientChecks[slot][k] =
            IsDlgButtonChecked(mainWindow.Window, control::RecipientBox[k]) == BST_CHECKED ? 1 : 0;
}

void CmdActionPage(int number) {
    const int32_t slot = number - command::CmdActionPage;
    if (!IsActionSlot(slot))
        return;
    SelectSlot(slot, slots.Slot[slot].QuestionCode);
}

void CmdForwardPage(int /*command*/) {
    SelectSlot(ForwardSlot, DirectiveForward);
}
