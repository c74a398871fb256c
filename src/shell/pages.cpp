#include "shell/pages.h"

#include <cstring>

#include "actions/action_page.h"
#include "contacts/contact_page.h"
#include "deployment_settings.h"
#include "model/action_slots.h"
#include "model/long_texts.h"
#include "platform/command_ids.h"
#include "platform/control_table.h"
#include "platform/messages.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "text/literal_join.h"
#include "window/commands.h"
#include "window/keyboard_cycle.h"
#include "window/page_controls.h"
#include "window/terms_box.h"
#include "window/tray.h"

namespace {

// A directive slot is shown as this information page.
struct DirectiveEntry {
    const char* Word;
    int32_t Kind;
};
constexpr DirectiveEntry DirectiveTable[] = {
    {DirectiveUpgrade, InfoUpgrade},
    {DirectiveMessage, InfoMessage},
    {DirectiveWeblink, InfoWeblink},
    {DirectiveForward, InfoForward},
};

// With a null rectangle and TRUE the whole client area is erased too, so no text of the previous
// page stays behind.
void InvalidateClientArea() {
    InvalidateRect(mainWindow.Window, nullptr, TRUE);
}

// An action page whose slot holds a directive becomes that directive's information page.
void ApplyDirective() {
    const DirectiveEntry* directive = nullptr;
    for (const DirectiveEntry& entry : DirectiveTable)
        if (strcmp(slots.CurrentQuestionCode, entry.Word) == 0) {
            directive = &entry;
            break;
        }
    if (!directive)
        return;
    pages.InfoKind = directive->Kind;
    pages.PageMode = PageInfo;
    // CurrentSlot may also hold values that are no index, so the range is checked before the array
    // is read. A value that is neither an index nor ForwardSlot leaves the information texts as
    // they were.
    int32_t current = slots.CurrentSlot;
    if (current >= 0 && current < SlotTotal) {
        const ActionSlot& slot = slots.Slot[current];
        CopyText(pages.InfoTitle, slot.Title);
        CopyText(pages.InfoText, slot.Text); // a longer slot text is cut at the buffer
        CopyText(pages.InfoLink, slot.Link);
    } else if (current == ForwardSlot) {
        CopyText(pages.InfoTitle, AllVotedTitle);
        CopyText(pages.InfoText, AllVotedText);
        CopyText(pages.InfoLink, MainIndexAddress.data());
    }
}

void BuildInfoPage() {
    DestroyActionControls();
    DestroyContactControls();
    DestroyInfoControls();
    InvalidateClientArea();
    for (const InfoButtonRow& row : InfoButtons)
        if (row.Kind == pages.InfoKind)
            JoinKeyboardCycle(CreateControl(row.Button, mainWindow.Window));
    if (pages.InfoKind == InfoTerms)
        CreateTermsBox();
    if (pages.InfoKind == InfoUpgrade && startup.JustUpgraded == 1) {
        startup.JustUpgraded = 0;
        ShowMessage("Upgrade complete.");
    }
}

struct PageBuilder {
    int32_t Mode;
    void (*Build)();
};
// The installation page's controls are made once by CmdInstallPage and never rebuilt.
constexpr PageBuilder PageBuilderTable[] = {
    {PageInfo, BuildInfoPage},
    {PageAction, BuildActionPage},
    {PageContacts, BuildContactPage},
    {PageInstall, nullptr},
};

} // namespace

void CmdShowPage(int /*command*/) {
    RestartAutoHide();
    // While the window is visible, AlertGrace counts down before the alert is turned off. Starting
    // from 2, the first two calls only lower it to 1 and 0, and the third sends CmdAlertOff.
    if (mainWindow.WindowHidden == 0) {
        if (tray.AlertGrace == 0)
            SendCommand(command::CmdAlertOff);
        else
            --tray.AlertGrace;
    }
    // Has to run before the table is searched, since it can change PageMode from the action page
    // to the information page.
    if (pages.PageMode == PageAction)
        ApplyDirective();
    InvalidateClientArea();
    for (const PageBuilder& page : PageBuilderTable)
        if (page.Mode == pages.PageMode && page.Build)
            page.Build();
}

namespace {
void SendToFocus(UINT message) {
    // GetFocus returns null when no window of this thread has the keyboard focus; the command then
    // does nothing.
    if (HWND focus = GetFocus())
        SendMessageA(focus, message, 0, 0);
}
} // namespace

void CmdPaste(int /*command*/) {
    SendToFocus(WM_PASTE);
}
void CmdCopy(int /*command*/) {
    SendToFocus(WM_COPY);
}
void CmdCut(int /*command*/) {
    SendToFocus(WM_CUT);
}
