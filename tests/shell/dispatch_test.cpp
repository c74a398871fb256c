// Routing of commands and control notifications: every number and pair of the tables reaches
// its handler; a command number in no table ends the program; other notifications do nothing.
#include <gtest/gtest.h>
#include <windows.h>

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
#include "shell/dispatch.h"
#include "shell/info_links.h"
#include "shell/install_page.h"
#include "shell/main_window.h"
#include "shell/pages.h"
#include "shell/painting.h"
#include "state/program_state.h"
#include "window/commands.h"
#include "window/tray.h"
#include "shell_fixture.h"
#include "support/window_driver.h"

namespace {
// One row the program's command table must match. Handler is compared as a function pointer and
// Name as text, so a row with the right function under a wrong name still fails.
struct ExpectedCommand {
    int Number;
    CommandHandler Handler;
    const char* Name;
};
// The list is complete in both directions: a number without a row here must find nothing in the
// program either. A new command therefore needs a row here, or the sweep over all numbers fails.
const ExpectedCommand CommandTable[] = {
    {5, CmdRefreshMenu, "CmdRefreshMenu"},
    {7, CmdShowPage, "CmdShowPage"},
    {10, CmdHowTo, "CmdHowTo"},
    {11, CmdHide, "CmdHide"},
    {12, CmdTerms, "CmdTerms"},
    {13, CmdEmailUs, "CmdEmailUs"},
    {14, CmdHomeSite, "CmdHomeSite"},
    {30, CmdActionPage, "CmdActionPage"},
    {31, CmdActionPage, "CmdActionPage"},
    {32, CmdActionPage, "CmdActionPage"},
    {33, CmdActionPage, "CmdActionPage"},
    {34, CmdActionPage, "CmdActionPage"},
    {35, CmdActionPage, "CmdActionPage"},
    {43, CmdInstallPage, "CmdInstallPage"},
    {50, CmdAlertOn, "CmdAlertOn"},
    {51, CmdAlertOff, "CmdAlertOff"},
    {57, CmdFullWebPage, "CmdFullWebPage"},
    {59, CmdDonate, "CmdDonate"},
    {60, CmdSetupContacts, "CmdSetupContacts"},
    {61, CmdClearComments, "CmdClearComments"},
    {62, CmdClearFriends, "CmdClearFriends"},
    {63, CmdImportAddressBook, "CmdImportAddressBook"},
    {64, CmdLoadFriendsFile, "CmdLoadFriendsFile"},
    {65, CmdSaveComments, "CmdSaveComments"},
    {66, CmdSubmitVote, "CmdSubmitVote"},
    {68, CmdResetConnection, "CmdResetConnection"},
    {69, CmdDownloadUpdate, "CmdDownloadUpdate"},
    {87, CmdForwardPage, "CmdForwardPage"},
    {88, CmdPaste, "CmdPaste"},
    {89, CmdCopy, "CmdCopy"},
    {90, CmdCut, "CmdCut"},
};

// A control is looked up by id and notification together: id 2 with EN_KILLFOCUS has a row, while
// id 2 with EN_CHANGE has none and must not be found.
struct ExpectedControl {
    int Id;
    int Notification;
    ControlHandler Handler;
};
// The gaps are checked as well as the rows: ids 207 and 224 are absent, so no tried notification
// from them may find a handler.
const ExpectedControl ControlTable[] = {
    {1, BN_CLICKED, OnSubmitButton},
    {2, EN_KILLFOCUS, OnCommentsLostFocus},
    {6, EN_KILLFOCUS, OnFriendsLostFocus},
    {201, EN_KILLFOCUS, OnContactFieldLostFocus},
    {202, EN_KILLFOCUS, OnContactFieldLostFocus},
    {203, EN_KILLFOCUS, OnContactFieldLostFocus},
    {204, EN_KILLFOCUS, OnContactFieldLostFocus},
    {205, EN_KILLFOCUS, OnContactFieldLostFocus},
    {206, EN_KILLFOCUS, OnContactFieldLostFocus},
    {208, EN_KILLFOCUS, OnContactFieldLostFocus},
    {209, EN_KILLFOCUS, OnContactFieldLostFocus},
    {221, BN_CLICKED, OnAddUpdateButton},
    {222, BN_CLICKED, OnClearButton},
    {223, BN_CLICKED, OnDeleteButton},
    {225, BN_CLICKED, OnInstallButton},
    {226, BN_CLICKED, OnQuitButton},
    {230, BN_CLICKED, OnDonateButton},
    {231, BN_CLICKED, OnDonateButton},
    {232, BN_CLICKED, OnDonateButton},
    {233, BN_CLICKED, OnOkButton},
    {234, BN_CLICKED, OnCopyAddressButton},
};

// Returns a pointer into the static table, or null for a number that must not route. The first
// match wins, so numbers have to stay unique in the table.
const ExpectedCommand* Expected(int number) {
    for (const ExpectedCommand& entry : CommandTable)
        if (entry.Number == number)
            return &entry;
    return nullptr;
}
} // namespace

TEST(Dispatch, EveryCommandNumberRoutesAsTheTableSays) {
    // Covers every value that the low 16 bits of a WM_COMMAND wParam can hold, 65,536 lookups in
    // all.
    for (int number = 0; number <= 0xFFFF; ++number) {
        const CommandEntry* found = FindCommand(number);
        const ExpectedCommand* expected = Expected(number);
        if (!expected) {
            EXPECT_EQ(found, nullptr) << number;
            continue;
        }
        // An assertion rather than an expectation, because the next lines read through the
        // pointer.
        ASSERT_NE(found, nullptr) << number;
        EXPECT_EQ(found->Handler, expected->Handler) << number;
        EXPECT_STREQ(found->Name, expected->Name) << number;
    }
}

TEST(Dispatch, OnlyTheListedControlPairsAreActedOn) {
    // Both notifications used in the table, mixed with others that a button, edit or list box can
    // send and one arbitrary high value.
    const int notifications[] = {BN_CLICKED, EN_SETFOCUS, EN_KILLFOCUS,  EN_CHANGE,
                                 EN_UPDATE,  BN_DBLCLK,   LBN_SELCHANGE, 0x7FFF};
    for (int id = 0; id <= 2100; ++id)
        for (int notification : notifications) {
            // Null stands for a pair without a row. Otherwise it points at the handler field of
            // the matching row, which lives as long as the static table.
            const ControlHandler* expected = nullptr;
            for (const ExpectedControl& entry : ControlTable)
                if (entry.Id == id && entry.Notification == notification)
                    expected = &entry.Handler;
            const ControlEntry* found = FindControl(id, notification);
            if (!expected) {
                EXPECT_EQ(found, nullptr) << id << " " << notification;
                continue;
            }
            ASSERT_NE(found, nullptr) << id << " " << notification;
            EXPECT_EQ(found->Handler, *expected) << id;
        }
}

TEST(Dispatch, MessagesReachTheirHandlers) {
    // Inside this test the local type hides the function of the same name above.
    struct Expected {
        UINT Message;
        MessageHandler Handler;
    };
    const Expected messages[] = {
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
        {0x405, OnTrayCallback},
        {0x500, OnSocketEvent},
    };
    for (const Expected& expected : messages) {
        const MessageEntry* found = FindMessage(expected.Message);
        ASSERT_NE(found, nullptr) << expected.Message;
        EXPECT_EQ(found->Handler, expected.Handler) << expected.Message;
    }
    // 0x404, 0x406 and 0x501 lie right beside the two private messages 0x405 and 0x500, so a
    // lookup by range instead of by exact number would fail here.
    for (UINT other : {0x10u, 0x05u, 0x112u, 0x404u, 0x406u, 0x501u}) // close, size, syscommand
        EXPECT_EQ(FindMessage(other), nullptr) << other;
}

// A command number in no table ends the program: the window is destroyed and quits. Each number
// gets a window of its own.
TEST_F(ShellTest, UnknownCommandDestroysTheWindow) {
    // The numbers sit at the edges and in the gaps of the table: 6 lies between 5 and 7, 36
    // follows the action pages 30 to 35, 67 lies between 66 and 68, and 91 follows the last row.
    for (int number : {0, 6, 36, 67, 91, 0xFFFF}) {
        ASSERT_NE(Open(), nullptr);
        // Timer 55 runs after a first-run start; stopping it keeps it from firing during the test.
        KillTimer(window, 55);
        SendCommand(number);
        EXPECT_FALSE(IsWindow(window)) << number;
        MSG quit{};
        // PM_REMOVE matters for the next round: a quit message left in the queue would satisfy
        // that round's check without its own window having quit.
        EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << number;
    }
}

TEST_F(ShellTest, KnownCommandsKeepTheWindow) {
    ASSERT_NE(Open(), nullptr);
    KillTimer(window, 55);
    // Command 11 stands last because it is the one that hides; a hidden window still satisfies
    // IsWindow.
    for (int number : {7, 50, 51, 88, 89, 90, 11}) {
        SendCommand(number);
        ASSERT_TRUE(IsWindow(window)) << number;
    }
    // Only the low 16 bits carry the number (an accelerator sets the high word to 1).
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(50, 1), 0);
    // Timer 52 is the trace that command 50 ran. The whole wParam is 0x10032, which matches no
    // row, so a lookup without masking could not have started it.
    EXPECT_TRUE(TimerWasRunning(52));
}

TEST_F(ShellTest, UnknownControlNotificationsDoNothing) {
    ASSERT_NE(Open(), nullptr);
    KillTimer(window, 55);
    // Its handle goes into lParam below. Windows marks a control's notification by a non-zero
    // lParam there; a menu command carries 0.
    HWND edit = MakeChildEdit(2, "typed");
    int mode = pages.PageMode;
    // Drops the commands recorded while the window opened, so the empty list expected below speaks
    // only of the four notifications.
    sent.Clear();
    // A click from the comments box, a change in it, and a notice from an id in no table.
    for (WPARAM wParam : {MAKEWPARAM(2, BN_CLICKED), MAKEWPARAM(2, EN_CHANGE),
                          MAKEWPARAM(999, BN_CLICKED), MAKEWPARAM(6, EN_SETFOCUS)})
        EXPECT_EQ(SendMessageA(window, WM_COMMAND, wParam, reinterpret_cast<LPARAM>(edit)), 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindow(edit));
    EXPECT_EQ(pages.PageMode, mode);
    EXPECT_TRUE(sent.Commands().empty());
    EXPECT_EQ(WindowText(edit), "typed");
}
