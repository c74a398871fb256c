#include "actions/action_page.h"

#include <cstring>

#include "actions/action_controls.h"
#include "contacts/activist_list.h"
#include "contacts/contact_controls.h"
#include "contacts/contact_page.h"
#include "model/action_slots.h"
#include "model/activist.h"
#include "model/long_texts.h"
#include "platform/command_ids.h"
#include "platform/control_table.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "state/program_state.h"
#include "text/text_routines.h"
#include "text/web_text.h"
#include "window/commands.h"
#include "window/page_controls.h"

namespace {
bool SlotSelected() {
    return slots.CurrentSlot >= 0 && slots.CurrentSlot < SlotTotal;
}

// The slot's recipient entries become captions and codes; each entry whose caption does not
// begin with '0' gets a box, checked as the slot's memory says.
void CreateRecipientBoxes(HWND window) {
    for (int k = 0; k < RecipientTotal; ++k) {
        vote.RecipientCaption[k][0] = '\0';
        vote.RecipientCode[k][0] = '\0';
    }
    if (slots.SlotCount <= 0 || !SlotSelected())
        return;
    int slot = slots.CurrentSlot;
    uint8_t checks[RecipientTotal];
    memcpy(checks, slotMemory.SlotRecipientChecks[slot], sizeof checks);
    const ActionSlot& action = slots.Slot[slot];
    int y = RecipientTop;
    for (int k = 0; k < RecipientTotal; ++k) {
        char entry[sizeof action.Recipients[k]];
        memcpy(entry, action.Recipients[k], sizeof entry);
        entry[sizeof entry - 1] = '\0';
        ExtractTildeField(vote.RecipientCaption[k], entry, 0);
        ExtractTildeField(vote.RecipientCode[k], entry, 1);
        if (vote.RecipientCaption[k][0] == '0')
            continue;
        ControlRow box = {"RecipientBox",
                          control::RecipientBox[k],
                          "button",
                          vote.RecipientCaption[k],
                          action_style::CheckBox,
                          0,
                          RecipientLeft,
                          y,
                          RecipientWidth,
                          RecipientHeight,
                          0};
        HWND created = CreateControl(box, window);
        if (checks[k] == 1)
            SendMessageA(created, BM_SETCHECK, BST_CHECKED, 0);
        y += RecipientStep;
    }
}

void ShowFirstActionWelcome(HWND window) {
    mainWindow.FirstRunStage = 0;
    SetForegroundWindow(window);
    ShowMessage(FirstActionWelcomeText);
    ShowMessage(FirstActionEasyText);
}
} // namespace

void BuildActionPage() {
    HWND window = mainWindow.Window;
    DestroyInfoControls();
    DestroyActionControls();
    HWND comments = CreateControl(CommentsBoxRow, window);
    const char* kept = "";
    if (SlotSelected()) {
        char(&saved)[CommentsSize] = slotMemory.SlotComments[slots.CurrentSlot];
        saved[CommentsSize - 1] = '\0';
        kept = saved;
    }
    SetWindowTextA(comments, kept);
    SetFocus(comments);
    HWND friends = CreateControl(FriendsBoxRow, window);
    if (notes.FriendsList)
        SetWindowTextA(friends, notes.FriendsList.data());
    CreateRecipientBoxes(window);
    CreateControl(YesButtonRow, window);
    CreateControl(NoButtonRow, window);
    CreateControl(SubmitButtonRow, window);
    Activist& activist = contacts.CurrentActivist;
    if (ReadUserValue(ActivistsKeyPath, nullptr, "last", activist.email) == 0 &&
        CheckEmailFormat(activist.email) == 0)
        LoadActivist(activist.email, window);
    const ListPlace& place = ActivistListPlace;
    HWND list = CreateActivistList(place.X, place.Y, place.Width, place.Height, window, place.Id);
    FillActivistList(list);
    if (mainWindow.FirstRunStage == 2)
        ShowFirstActionWelcome(window);
}

void OnSubmitButton(int /*controlId*/) {
    SendCommand(command::CmdSubmitVote);
}
