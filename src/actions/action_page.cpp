#include "actions/action_page.h"

#include <cstring>

#include "contacts/activist_list.h"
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

// The slot's recipient entries become captions and codes; false when no slot's boxes are shown.
bool ReadRecipients() {
    for (int k = 0; k < RecipientTotal; ++k) {
        vote.RecipientCaption[k][0] = '\0';
        vote.RecipientCode[k][0] = '\0';
    }
    if (slots.SlotCount <= 0 || !SlotSelected())
        return false;
    const ActionSlot& action = slots.Slot[slots.CurrentSlot];
    for (int k = 0; k < RecipientTotal; ++k) {
        char entry[sizeof action.Recipients[k]];
        memcpy(entry, action.Recipients[k], sizeof entry);
        entry[sizeof entry - 1] = '\0';
        ExtractTildeField(vote.RecipientCaption[k], entry, 0);
        ExtractTildeField(vote.RecipientCode[k], entry, 1);
    }
    return true;
}

// What the rows of the table leave to the page: the recipients read and the next box's place.
struct ActionPageBuild {
    bool RecipientsRead = false;
    bool RecipientsShown = false;
    int RecipientY = 0;
    uint8_t Checks[RecipientTotal] = {};
};

int RecipientIndex(int id) {
    for (int k = 0; k < RecipientTotal; ++k)
        if (control::RecipientBox[k] == id)
            return k;
    return -1;
}

// Each entry whose caption does not begin with '0' gets a box under the one before, checked as
// the slot's memory says.
void CreateRecipientBox(const ControlRow& row, int k, HWND window, ActionPageBuild& build) {
    if (!build.RecipientsRead) {
        build.RecipientsRead = true;
        build.RecipientsShown = ReadRecipients();
        build.RecipientY = row.Y;
        if (build.RecipientsShown)
            memcpy(build.Checks, slotMemory.SlotRecipientChecks[slots.CurrentSlot],
                   sizeof build.Checks);
    }
    if (!build.RecipientsShown || vote.RecipientCaption[k][0] == '0')
        return;
    ControlRow box = row;
    box.Text = vote.RecipientCaption[k];
    box.Y = build.RecipientY;
    HWND created = CreateControl(box, window);
    if (build.Checks[k] == 1)
        SendMessageA(created, BM_SETCHECK, BST_CHECKED, 0);
    build.RecipientY += RecipientStep;
}

// The current activist's record, named by "last", and the list that shows it.
void CreateActivistListOf(const ControlRow& row, HWND window) {
    Activist& activist = contacts.CurrentActivist;
    if (ReadUserValue(ActivistsKeyPath, nullptr, "last", activist.email) == 0 &&
        CheckEmailFormat(activist.email) == 0)
        LoadActivist(activist.email, window);
    FillActivistList(CreateActivistList(row, window));
}

void CreateActionControl(const ControlRow& row, HWND window, ActionPageBuild& build) {
    if (int k = RecipientIndex(row.Id); k >= 0) {
        CreateRecipientBox(row, k, window, build);
        return;
    }
    if (row.Id == control::ActivistList) {
        CreateActivistListOf(row, window);
        return;
    }
    HWND control = CreateControl(row, window);
    if (row.Id == control::CommentsBox) {
        const char* kept = "";
        if (SlotSelected()) {
            char(&saved)[CommentsSize] = slotMemory.SlotComments[slots.CurrentSlot];
            saved[CommentsSize - 1] = '\0';
            kept = saved;
        }
        SetWindowTextA(control, kept);
        SetFocus(control);
    } else if (row.Id == control::FriendsBox && notes.FriendsList) {
        SetWindowTextA(control, notes.FriendsList.data());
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
    ActionPageBuild build;
    for (const ControlRow& row : ActionControls)
        CreateActionControl(row, window, build);
    if (mainWindow.FirstRunStage == 2)
        ShowFirstActionWelcome(window);
}

void OnSubmitButton(int /*controlId*/) {
    SendCommand(command::CmdSubmitVote);
}
