#include "shell/pages.h"

#include <cstring>

#include "actions/action_page.h"
#include "model/action_slots.h"
#include "contacts/contact_page.h"
#include "deployment_settings.h"
#include "text/literal_join.h"
#include "model/long_texts.h"
#include "shell/main_window.h"
#include "shell/messages.h"
#include "shell/tray.h"
#include "startup/startup.h"
#include "text/bounded_text.h"

PagesState pages;

namespace {

using namespace control;

constexpr auto MainIndexAddress =
    JoinLiterals("http://", settings::ServerWebHost, "/main_index.php");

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

// The push buttons of each information page (default-button style, system font).
struct InfoButton {
    int32_t Kind;
    int Id;
    const char* Text;
    int X, Y, Width, Height;
};
constexpr InfoButton InfoButtonTable[] = {
    {InfoThanks, Donate10Button, "Donate $10", 23, 363, 160, 25},
    {InfoThanks, Donate25Button, "Donate $25", 223, 363, 160, 25},
    {InfoThanks, Donate100Button, "Donate $100", 423, 363, 160, 25},
    {InfoUpgrade, OkButton, "OK", 308, 363, 160, 25},
    {InfoWeblink, OkButton, "OK", 308, 363, 160, 25},
    {InfoForward, OkButton, "OK", 308, 363, 160, 25},
    {InfoDonate, Donate10Button, "Donate $10", 23, 163, 160, 25},
    {InfoDonate, Donate25Button, "Donate $25", 223, 163, 160, 25},
    {InfoDonate, Donate100Button, "Donate $100", 423, 163, 160, 25},
    {InfoDonate, CopyAddressButton, "Copy Address To Clipboard", 223, 283, 250, 25},
};

struct TermsBoxPlace {
    int X, Y, Width, Height;
};
constexpr TermsBoxPlace TermsBoxRect = {258, 48, 325, 300};

// What each teardown destroys.
constexpr int InfoControlIds[] = {Donate10Button,    Donate25Button, Donate100Button,
                                  CopyAddressButton, OkButton,       TermsBox};
constexpr int ActionControlIds[] = {
    CommentsBox,     FriendsBox, RecipientBox[0], RecipientBox[1], RecipientBox[2], RecipientBox[3],
    RecipientBox[4], YesButton,  NoButton,        SubmitButton,    ActivistList};
constexpr int ContactControlIds[] = {EmailBox,
                                     FirstBox,
                                     LastBox,
                                     AddrBox,
                                     AptBox,
                                     CityBox,
                                     ZipBox,
                                     PhoneBox,
                                     HonorificButtonFirst,
                                     HonorificButtonFirst + 1,
                                     HonorificButtonFirst + 2,
                                     HonorificButtonFirst + 3,
                                     HonorificButtonFirst + 4,
                                     AddUpdateButton,
                                     ClearButton,
                                     DeleteButton,
                                     StateBox,
                                     ActivistList};

template <size_t N> void DestroyControls(const int (&ids)[N]) {
    for (int id : ids)
        if (HWND control = PageControl(id))
            DestroyWindow(control);
}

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

void CreateInfoButton(const InfoButton& button) {
    CreateWindowExA(0, "button", button.Text, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, button.X,
                    button.Y, button.Width, button.Height, mainWindow.Window,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(button.Id)), mainWindow.Instance,
                    nullptr);
}

void BuildInfoPage() {
    DestroyActionControls();
    DestroyContactControls();
    DestroyInfoControls();
    InvalidateClientArea();
    for (const InfoButton& button : InfoButtonTable)
        if (button.Kind == pages.InfoKind)
            CreateInfoButton(button);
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
    if (mainWindow.WindowHidden == 0) {
        if (tray.AlertGrace == 0)
            SendCommand(command::CmdAlertOff);
        else
            --tray.AlertGrace;
    }
    if (pages.PageMode == PageAction)
        ApplyDirective();
    InvalidateClientArea();
    for (const PageBuilder& page : PageBuilderTable)
        if (page.Mode == pages.PageMode && page.Build)
            page.Build();
}

void DestroyInfoControls() {
    DestroyControls(InfoControlIds);
}

void DestroyActionControls() {
    DestroyControls(ActionControlIds);
}

// On the action page there is nothing of the contact page to remove; the activist list there is
// the action page's own.
void DestroyContactControls() {
    if (pages.PageMode == PageAction)
        return;
    DestroyControls(ContactControlIds);
}

HWND CreateTermsBox() {
    HWND box = CreateWindowExA(
        WS_EX_CLIENTEDGE, "edit", "",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, TermsBoxRect.X,
        TermsBoxRect.Y, TermsBoxRect.Width, TermsBoxRect.Height, mainWindow.Window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(TermsBox)), mainWindow.Instance, nullptr);
    if (!box)
        return nullptr;
    SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(mainWindow.FontTerms.get()), TRUE);
    pages.TermsEditOriginal = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TermsEditProc)));
    SetWindowTextA(box, TermsText);
    return box;
}

// The terms can be read, scrolled, selected and copied, but typing, cutting and pasting do not
// reach the box (Tab still moves on; Delete and Undo change only the displayed copy).
LRESULT CALLBACK TermsEditProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CUT || message == WM_PASTE)
        return 0;
    if (message == WM_CHAR && wParam != '\t')
        return 0;
    if (!pages.TermsEditOriginal)
        return DefWindowProcA(box, message, wParam, lParam);
    return CallWindowProcA(pages.TermsEditOriginal, box, message, wParam, lParam);
}

namespace {
void SendToFocus(UINT message) {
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

HWND PageControl(int id) {
    return mainWindow.Window ? GetDlgItem(mainWindow.Window, id) : nullptr;
}
