#include "actions/action_page.h"

#include <cstring>

#include "contacts/activist_list.h"
#include "contacts/contact_page.h"
#include "model/action_slots.h"
#include "model/activist.h"
#include "model/long_texts.h"
#include "platform/command_ids.h"
#include "platform/control_table.h"
#include "platform/handle_owners.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "state/program_state.h"
#include "text/text_routines.h"
#include "text/web_text.h"
#include "window/commands.h"
#include "window/keyboard_cycle.h"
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

// Reads the recipients once, before the page's controls are made or set.
void ReadPageRecipients(ActionPageBuild& build) {
    build.RecipientsShown = ReadRecipients();
    if (build.RecipientsShown)
        memcpy(build.Checks, slotMemory.SlotRecipientChecks[slots.CurrentSlot],
               sizeof build.Checks);
}

bool RecipientShown(const ActionPageBuild& build, int k) {
    return build.RecipientsShown && vote.RecipientCaption[k][0] != '0';
}

// The current activist's record, named by "last", and the list that shows it.
void FillActivistListOf(HWND list, HWND window) {
    Activist& activist = contacts.CurrentActivist;
    if (ReadUserValue(ActivistsKeyPath, nullptr, "last", activist.email) == 0 &&
        CheckEmailFormat(activist.email) == 0)
        LoadActivist(activist.email, window);
    FillActivistList(list);
}

// The text a comments or friends box is given.
const char* BoxText(int id) {
    if (id == control::CommentsBox) {
        if (!SlotSelected())
            return "";
        char(&saved)[CommentsSize] = slotMemory.SlotComments[slots.CurrentSlot];
        saved[CommentsSize - 1] = '\0';
        return saved;
    }
    return notes.FriendsList ? notes.FriendsList.data() : "";
}

// True when the page on screen has exactly the controls the new one would create: the same
// recipient boxes, so that every control stands where a new one would.
bool SameControlsShown(HWND window, const ActionPageBuild& build) {
    for (const ControlRow& row : ActionControls) {
        int k = RecipientIndex(row.Id);
        if ((GetDlgItem(window, row.Id) != nullptr) != (k < 0 || RecipientShown(build, k)))
            return false;
    }
    return true;
}

// Creates the row's control, or takes the kept one, and gives it what a new control of the page
// has: its text (WM_SETTEXT also empties the undo and puts the caret at the start), its check,
// the focus for the comments box, the activist list filled. Each recipient entry whose caption
// does not begin with '0' has a box under the one before, checked as the slot's memory says.
void SetUpActionControl(const ControlRow& row, HWND window, ActionPageBuild& build, bool kept) {
    int k = RecipientIndex(row.Id);
    if (k == 0)
        build.RecipientY = row.Y;
    if (k >= 0 && !RecipientShown(build, k))
        return;
    HWND control = GetDlgItem(window, row.Id);
    if (!kept) {
        ControlRow placed = row;
        if (k >= 0) {
            placed.Text = vote.RecipientCaption[k];
            placed.Y = build.RecipientY;
        }
        control = row.Id == control::ActivistList ? CreateActivistList(placed, window)
                                                  : CreateNamedControl(placed, window);
        JoinKeyboardCycle(control);
    }
    if (k >= 0)
        build.RecipientY += RecipientStep;
    if (!control)
        return;
    if (row.Id == control::CommentsBox) {
        SetWindowTextA(control, BoxText(row.Id));
        SetFocus(control);
    } else if (row.Id == control::FriendsBox) {
        if (kept || notes.FriendsList)
            SetWindowTextA(control, BoxText(row.Id));
    } else if (row.Id == control::ActivistList) {
        if (kept)
            SendMessageA(control, LB_RESETCONTENT, 0, 0);
        FillActivistListOf(control, window);
    } else {
        if (kept && k >= 0)
            SetWindowTextA(control, vote.RecipientCaption[k]);
        bool checked = k >= 0 && build.Checks[k] == 1;
        if (kept || checked)
            SendMessageA(control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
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
    {
        RedrawSuspended quiet(window);
        DestroyInfoControls();
        ActionPageBuild build;
        ReadPageRecipients(build);
        // The page on screen keeps its controls when the new one has the same. The comments box
        // that has the focus then loses it first, as when it is destroyed, so that it reports its
        // lost focus; any other control loses it when the comments box takes it.
        bool kept = SameControlsShown(window, build);
        HWND comments = GetDlgItem(window, control::CommentsBox);
        if (!kept)
            DestroyActionControls();
        else if (comments && GetFocus() == comments)
            SetFocus(nullptr);
        for (const ControlRow& row : ActionControls)
            SetUpActionControl(row, window, build, kept);
    }
    if (mainWindow.FirstRunStage == 2)
        ShowFirstActionWelcome(window);
}

void OnSubmitButton(int /*controlId*/) {
    SendCommand(command::CmdSubmitVote);
}
