/*
 * Routes the main window's messages to their handlers through three constant tables, each searched
 * from top to bottom. A message is first looked up by its number. WM_COMMAND leads to OnCommand,
 * which tells a plain command from a control notification and searches the table for that kind.
 * Command and control handlers return nothing, so OnCommand answers for them, while a message
 * handler returns its own result. A new command, control or message needs a row here before its
 * handler can be reached this way.
 */
#include "shell/dispatch.h"

#include "actions/action_page.h"
#include "actions/actions_menu.h"
#include "actions/comments_friends.h"
#include "actions/friends_files.h"
#include "actions/vote_request.h"
#include "contacts/contact_form.h"
#include "contacts/contact_page.h"
#include "exchange/exchange_engine.h"
#include "exchange/feed.h"
#include "exchange/update.h"
#include "exchange/vote_submission.h"
#include "platform/command_ids.h"
#include "shell/info_links.h"
#include "shell/install_page.h"
#include "shell/main_window.h"
#include "shell/pages.h"
#include "shell/painting.h"
#include "window/tray.h"

namespace cmd = command;
using namespace control;

namespace {

// WM_COMMAND without a control. Any other number destroys the main window.
constexpr CommandEntry CommandTable[] = {
    {cmd::CmdRefreshMenu, cmd::CmdRefreshMenu, CmdRefreshMenu, "CmdRefreshMenu"},
    {cmd::CmdShowPage, cmd::CmdShowPage, CmdShowPage, "CmdShowPage"},
    {cmd::CmdHowTo, cmd::CmdHowTo, CmdHowTo, "CmdHowTo"},
    {cmd::CmdHide, cmd::CmdHide, CmdHide, "CmdHide"},
    {cmd::CmdTerms, cmd::CmdTerms, CmdTerms, "CmdTerms"},
    {cmd::CmdEmailUs, cmd::CmdEmailUs, CmdEmailUs, "CmdEmailUs"},
    {cmd::CmdHomeSite, cmd::CmdHomeSite, CmdHomeSite, "CmdHomeSite"},
    {cmd::CmdActionPage, cmd::CmdActionPageLast, CmdActionPage, "CmdActionPage"},
    {cmd::CmdInstallPage, cmd::CmdInstallPage, CmdInstallPage, "CmdInstallPage"},
    {cmd::CmdAlertOn, cmd::CmdAlertOn, CmdAlertOn, "CmdAlertOn"},
    {cmd::CmdAlertOff, cmd::CmdAlertOff, CmdAlertOff, "CmdAlertOff"},
    {cmd::CmdFullWebPage, cmd::CmdFullWebPage, CmdFullWebPage, "CmdFullWebPage"},
    {cmd::CmdDonate, cmd::CmdDonate, CmdDonate, "CmdDonate"},
    {cmd::CmdSetupContacts, cmd::CmdSetupContacts, CmdSetupContacts, "CmdSetupContacts"},
    {cmd::CmdClearComments, cmd::CmdClearComments, CmdClearComments, "CmdClearComments"},
    {cmd::CmdClearFriends, cmd::CmdClearFriends, CmdClearFriends, "CmdClearFriends"},
    {cmd::CmdImportAddressBook, cmd::CmdImportAddressBook, CmdImportAddressBook,
     "CmdImportAddressBook"},
    {cmd::CmdLoadFriendsFile, cmd::CmdLoadFriendsFile, CmdLoadFriendsFile, "CmdLoadFriendsFile"},
    {cmd::CmdSaveComments, cmd::CmdSaveComments, CmdSaveComments, "CmdSaveComments"},
    {cmd::CmdSubmitVote, cmd::CmdSubmitVote, CmdSubmitVote, "CmdSubmitVote"},
    {cmd::CmdResetConnection, cmd::CmdResetConnection, CmdResetConnection, "CmdResetConnection"},
    {cmd::CmdDownloadUpdate, cmd::CmdDownloadUpdate, CmdDownloadUpdate, "CmdDownloadUpdate"},
    {cmd::CmdForwardPage, cmd::CmdForwardPage, CmdForwardPage, "CmdForwardPage"},
    {cmd::CmdPaste, cmd::CmdPaste, CmdPaste, "CmdPaste"},
    {cmd::CmdCopy, cmd::CmdCopy, CmdCopy, "CmdCopy"},
    {cmd::CmdCut, cmd::CmdCut, CmdCut, "CmdCut"},
};

// WM_COMMAND from a control: only these (id, notification) pairs are acted on.
constexpr int Clicked = BN_CLICKED;
// Edit boxes report this when the keyboard focus leaves them, so their handlers run once the user
// moves on, not at each keystroke.
constexpr int LostFocus = EN_KILLFOCUS;
// The seven contact fields share one handler, as do the three donation buttons. Handlers receive
// the control id, which lets a shared one tell its controls apart, as OnDonateButton does.
constexpr ControlEntry ControlTable[] = {
    {SubmitButton, Clicked, OnSubmitButton},
    {CommentsBox, LostFocus, OnCommentsLostFocus},
    {FriendsBox, LostFocus, OnFriendsLostFocus},
    {EmailBox, LostFocus, OnContactFieldLostFocus},
    {FirstBox, LostFocus, OnContactFieldLostFocus},
    {LastBox, LostFocus, OnContactFieldLostFocus},
    {AddrBox, LostFocus, OnContactFieldLostFocus},
    {AptBox, LostFocus, OnContactFieldLostFocus},
    {CityBox, LostFocus, OnContactFieldLostFocus},
    {ZipBox, LostFocus, OnContactFieldLostFocus},
    {PhoneBox, LostFocus, OnContactFieldLostFocus},
    {AddUpdateButton, Clicked, OnAddUpdateButton},
    {ClearButton, Clicked, OnClearButton},
    {DeleteButton, Clicked, OnDeleteButton},
    {InstallButton, Clicked, OnInstallButton},
    {QuitButton, Clicked, OnQuitButton},
    {Donate10Button, Clicked, OnDonateButton},
    {Donate25Button, Clicked, OnDonateButton},
    {Donate100Button, Clicked, OnDonateButton},
    {OkButton, Clicked, OnOkButton},
    {CopyAddressButton, Clicked, OnCopyAddressButton},
};

} // namespace

// Tests First <= number <= Last, both ends included, and the first matching row wins, so ranges
// must not overlap. Only the CmdActionPage row can cover several numbers; the others have First
// equal to Last. The returned pointer refers to the constant table and stays valid.
const CommandEntry* FindCommand(int number) {
    for (const CommandEntry& entry : CommandTable)
        if (number >= entry.First && number <= entry.Last)
            return &entry;
    return nullptr;
}

// Both values must match. An edit box also sends EN_CHANGE and other notifications under the same
// id, and those find no row and give nullptr.
const ControlEntry* FindControl(int id, int notification) {
    for (const ControlEntry& entry : ControlTable)
        if (entry.Id == id && entry.Notification == notification)
            return &entry;
    return nullptr;
}

// Commands without a control may have side effects as strong as closing the window, so a number
// sent here must have its row in CommandTable first.
LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    int low = LOWORD(wParam);
    // A control puts its window handle in lParam, while menu choices leave it 0. A menu choice of
    // number n therefore arrives as low = n with lParam 0 and never reaches ControlTable.
    if (lParam == 0) {
        if (const CommandEntry* entry = FindCommand(low))
            entry->Handler(low);
        else
            DestroyWindow(window); // a number in no table ends the program
        return 0;
    }
    // The high word of wParam holds the notification. For a button click it is BN_CLICKED, which
    // is 0; for an edit box losing focus it is EN_KILLFOCUS. A pair without a row is dropped
    // quietly, unlike an unknown command.
    if (const ControlEntry* entry = FindControl(low, HIWORD(wParam)))
        entry->Handler(low);
    return 0;
}

namespace {
// Messages of the main window; everything else goes to the default window processing.
constexpr MessageEntry MessageTable[] = {
    {WM_CREATE, OnCreate},
    {WM_DESTROY, OnDestroy},
    {WM_SETFOCUS, OnSetFocus},
    {WM_PAINT, OnPaint},
    {WM_ERASEBKGND, OnEraseBackground},
    {WM_NCLBUTTONDOWN, OnNcLButtonDown},
    {WM_COMMAND, OnCommand},
    {WM_TIMER, OnTimer},
    {WM_CTLCOLORSTATIC, OnCtlColorStatic},
    {WM_POWERBROADCAST, OnPowerBroadcast},
    {TrayCallbackMessage, OnTrayCallback},
    {SocketEventMessage, OnSocketEvent},
};
} // namespace

// Compares whole message numbers, with no ranges. For a number without a row the caller gets
// nullptr and must check for it before using Handler.
const MessageEntry* FindMessage(UINT message) {
    for (const MessageEntry& entry : MessageTable)
        if (entry.Message == message)
            return &entry;
    return nullptr;
}
