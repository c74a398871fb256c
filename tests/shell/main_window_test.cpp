// The main window: class, geometry, start-up page and show state, creation and destruction,
// the menu, the drag zone and the background colour.
#include <gtest/gtest.h>
#include <windows.h>
#include <winsock.h>

#include <cstring>

#include "platform/command_ids.h"
#include "platform/socket_api.h"
#include "shell/main_window.h"
#include "state/program_state.h"
#include "window/commands.h"
#include "shell_fixture.h"
#include "support/message_boxes.h"
#include "support/window_driver.h"

namespace {
// Runs the program's real window inside the test process and compares what Windows reports about
// it, together with the global state objects, with fixed expected values. A ShellTest case first
// sets the start-up fields or the stored record it needs and then calls Open, because creation is
// what turns them into title, page, timers and visibility. Messages sent with SendMessageA have
// been handled when the call returns, so their effects can be checked on the next line. The window
// class name and mainWindow are shared by the whole process, so a test that replaces a window
// procedure or leaves a quit message behind has to undo that itself.
constexpr int RefreshMenuCommand = 5, ShowPageCommand = 7, InstallPageCommand = 43;

// Gives screen coordinates with right and bottom exclusive, so right - left is the full width,
// border included. If GetWindowRect fails, the zeroed rectangle comes back instead of leftover
// stack values.
RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// Moves each channel halfway to white, and the integer division drops the half: 240 gives (255 +
// 240) / 2 = 247, and 100 gives 355 / 2 = 177.
COLORREF Lightened(COLORREF c) {
    return RGB((255 + GetRValue(c)) / 2, (255 + GetGValue(c)) / 2, (255 + GetBValue(c)) / 2);
}
} // namespace

// The watcher has to exist before the first MessageBoxA: the call is modal and returns only when
// the box is answered, so without an answer the test would stand still.
TEST(TestSupport, MessageBoxesAreSeenAndAnswered) {
    MessageBoxWatcher boxes;
    EXPECT_EQ(MessageBoxA(nullptr, "First text", "Voxtally Message", MB_OK), IDOK);
    MessageBoxA(nullptr, "Second text", "Voxtally Message", MB_OK);
    // An assertion, because the lines below index entries 0 and 1. The boxes are expected in the
    // order they were shown.
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].Caption, "Voxtally Message");
    EXPECT_EQ(boxes.Texts()[1], "Second text");
}

TEST_F(ShellTest, NormalRunGeometryStyleAndClass) {
    ASSERT_NE(Open(), nullptr);
    // FindWindowA has to match class and title together, so finding this very handle checks both
    // at once.
    EXPECT_EQ(FindWindowA("SimpleWinClass", "Voxtally"), window);
    RECT rect = WindowRect(window);
    EXPECT_EQ(rect.left, 204);
    EXPECT_EQ(rect.top, 149);
    EXPECT_EQ(rect.right - rect.left, 618);
    EXPECT_EQ(rect.bottom - rect.top, 448);
    EXPECT_EQ(mainWindow.WindowLeft, 204);
    EXPECT_EQ(mainWindow.WindowTop, 149);

    LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_TRUE(style & WS_BORDER);
    // A title bar needs WS_DLGFRAME as well as WS_BORDER, so the border alone gives the window no
    // caption to drag. The check passes only if none of the four bits is set.
    EXPECT_FALSE(style & (WS_DLGFRAME | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX));
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

    WNDCLASSEXA info{};
    // GetClassInfoExA needs cbSize filled in before the call.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetClassInfoExA(GetModuleHandleA(nullptr), "SimpleWinClass", &info));
    EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(info.lpfnWndProc, MainWindowProc);
    EXPECT_EQ(info.cbClsExtra, 0);
    EXPECT_EQ(info.cbWndExtra, 0);
    EXPECT_EQ(info.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(info.hIcon, LoadIconA(nullptr, IDI_APPLICATION));
    // The class holds the brush handle itself, not a copy of its colour. Whoever replaces the
    // brush must therefore give the class the new handle too.
    EXPECT_EQ(info.hbrBackground, mainWindow.BackgroundBrush.get());
    EXPECT_NE(GetMenu(window), nullptr);
    EXPECT_EQ(mainWindow.Menu, GetMenu(window));
    // GetSubMenu returns the popup's own handle, so equality means that the stored handle is the
    // bar's first popup and that changes made through it appear in the bar.
    EXPECT_EQ(mainWindow.ActionsPopup, GetSubMenu(GetMenu(window), 0));
    SaveWindowPng(window, "start_first_run");
}

TEST_F(ShellTest, InstallModeHasItsOwnTitlePlaceAndPage) {
    // Has to be set before Open, since title, size, page and timers are all settled while the
    // window is created.
    startup.InstallMode = 1;
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(FindWindowA("SimpleWinClass", "Voxtally EULA"), window);
    EXPECT_EQ(FindWindowA("SimpleWinClass", "Voxtally"), nullptr);
    RECT rect = WindowRect(window);
    EXPECT_EQ(rect.left, 204);
    // 169 + 428 = 597 is the same bottom edge as the normal window's 149 + 448. Without a menu bar
    // the window is 20 pixels shorter and starts 20 pixels lower.
    EXPECT_EQ(rect.top, 169);
    EXPECT_EQ(rect.right - rect.left, 618);
    EXPECT_EQ(rect.bottom - rect.top, 428);
    EXPECT_EQ(mainWindow.WindowTop, 149); // the stored top is not moved
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(pages.PageMode, PageInstall);
    EXPECT_EQ(sent.CountCommand(InstallPageCommand), 1);
    EXPECT_EQ(sent.CountCommand(ShowPageCommand), 0);
    EXPECT_FALSE(TrayIconPresent());
    EXPECT_TRUE(TimerWasRunning(53));
    EXPECT_TRUE(TimerWasRunning(54));
    // Timer 55 is the first run's welcome timer and 56 the delayed first refresh. An installation
    // run starts neither, while 53 and 54 run in both modes.
    EXPECT_FALSE(TimerWasRunning(55));
    EXPECT_FALSE(TimerWasRunning(56));
}

// No activist is recorded before Open, and that alone makes this a first run: stage 1, the contact
// page and a visible window.
TEST_F(ShellTest, FirstRunOpensOnTheContactPageWithTheWelcomeTimer) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(mainWindow.FirstRunStage, 1);
    EXPECT_EQ(pages.PageMode, PageContacts);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(mainWindow.WindowHidden, 0);
    EXPECT_EQ(sent.CountCommand(ShowPageCommand), 1);
    EXPECT_EQ(sent.CountCommand(RefreshMenuCommand), 0);
    EXPECT_TRUE(TrayIconPresent());
    EXPECT_FALSE(TrayIconPresent(7));
    EXPECT_TRUE(TimerWasRunning(53));
    EXPECT_TRUE(TimerWasRunning(54));
    EXPECT_TRUE(TimerWasRunning(55));
    EXPECT_FALSE(TimerWasRunning(56));
    EXPECT_EQ(tray.CommentsLengthMark, 0);
}

TEST_F(ShellTest, RecordedActivistStartsHiddenOnTheActionPage) {
    // The record must be stored before Open, which reads it into contacts.CurrentActivist and
    // picks page and visibility from it.
    RecordActivist("ann@example.org", "VA", "22204");
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(mainWindow.FirstRunStage, 0);
    EXPECT_STREQ(contacts.CurrentActivist.email, "ann@example.org");
    EXPECT_STREQ(contacts.CurrentActivist.state, "VA");
    EXPECT_STREQ(contacts.CurrentActivist.zip5, "22204");
    EXPECT_EQ(pages.PageMode, PageAction);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(mainWindow.WindowHidden, 1);
    // DelayFirstRefresh is 1: the first refresh waits for its timer.
    EXPECT_EQ(sent.CountCommand(RefreshMenuCommand), 0);
    EXPECT_TRUE(TimerWasRunning(56));
    EXPECT_FALSE(TimerWasRunning(55));
}

// Page and visibility are decided separately. The missing ZIP code leads to the contact page, but
// a record exists, so the run is not a first run and the window stays hidden.
TEST_F(ShellTest, RecordWithoutZipOpensTheContactPageYetStartsHidden) {
    RecordActivist("bob@example.org", "MD", nullptr);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(mainWindow.FirstRunStage, 0);
    EXPECT_EQ(pages.PageMode, PageContacts);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(mainWindow.WindowHidden, 1);
}

TEST_F(ShellTest, JustUpgradedStartsShown) {
    RecordActivist("ann@example.org", "VA", "22204");
    // The record is the same as in the hidden start above, so this flag alone accounts for the
    // window being shown.
    startup.JustUpgraded = 1;
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(mainWindow.WindowHidden, 0);
}

TEST_F(ShellTest, ACleanedUpPreviousFileRefreshesAtOnce) {
    RecordActivist("ann@example.org", "VA", "22204");
    // With 0 the refresh command is sent during start-up and timer 56 is not started. The page
    // command has to come first, as the checks on entries 0 and 1 require.
    startup.DelayFirstRefresh = 0;
    ASSERT_NE(Open(), nullptr);
    std::vector<int> commands = sent.Commands();
    // Guards the two index accesses below. More commands may follow, so the count is a lower
    // bound.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], ShowPageCommand);
    EXPECT_EQ(commands[1], RefreshMenuCommand);
    EXPECT_FALSE(TimerWasRunning(56));
}

TEST_F(ShellTest, DestroyReleasesEverythingAndQuits) {
    ASSERT_NE(Open(), nullptr);
    // Stops the welcome timer of the first run so that it cannot act in the middle of the test.
    // For that reason 55 is not among the timers checked after the destruction.
    KillTimer(window, 55);
    // Through the program's own Windows Sockets, as an exchange opens its socket.
    const SocketApi* sockets = Sockets();
    ASSERT_TRUE(sockets);
    WSADATA data;
    // Winsock counts its startups and shuts down with the last cleanup. The second startup keeps
    // it running past the destruction, so getsockopt below fails because the socket is closed and
    // not because Winsock is gone.
    ASSERT_EQ(sockets->Startup(MAKEWORD(1, 1), &data), 0);
    sockets->Startup(MAKEWORD(1, 1), &data); // the destruction's cleanup takes one of the two
    exchange.Socket.reset(sockets->Open(AF_INET, SOCK_STREAM, 0));
    // The raw value is kept because exchange.Socket gives it up on destruction, and the closed
    // handle is still needed for the getsockopt check. The font and brush handles below are copied
    // for the same reason.
    SOCKET open = exchange.Socket.get();
    ASSERT_NE(open, INVALID_SOCKET);
    ASSERT_TRUE(notes.FriendsList.Allocate(32));
    ASSERT_TRUE(exchange.RequestBuffer.Allocate(1000));
    ASSERT_TRUE(exchange.ResponseBuffer.Allocate(5000));
    SendCommand(50); // blinking
    HFONT heading = mainWindow.FontHeading.get();
    HBRUSH brush = mainWindow.BackgroundBrush.get();
    // GetObjectType returns 0 for a handle that is no GDI object. Seeing a nonzero value first
    // gives the 0 after the destruction its meaning: the font was deleted.
    ASSERT_NE(GetObjectType(heading), 0u);

    // As another copy of the program stops this one: the window itself stays.
    SendMessageA(window, WM_DESTROY, 0, 0);

    EXPECT_EQ(exchange.Socket.get(), INVALID_SOCKET);
    int type = 0, size = sizeof type;
    // A nonzero result is the error return, so the socket was really closed and not merely
    // forgotten by its owner.
    EXPECT_NE(getsockopt(open, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size), 0);
    EXPECT_FALSE(notes.FriendsList);
    EXPECT_FALSE(exchange.RequestBuffer);
    EXPECT_FALSE(exchange.ResponseBuffer);
    for (int id : {52, 53, 54})
        EXPECT_FALSE(TimerWasRunning(id)) << id;
    EXPECT_FALSE(TrayIconPresent());
    EXPECT_EQ(GetObjectType(heading), 0u);
    EXPECT_EQ(GetObjectType(brush), 0u);
    EXPECT_FALSE(mainWindow.FontTerms);
    EXPECT_FALSE(mainWindow.FrameLeft);
    EXPECT_FALSE(mainWindow.FrameBottom);
    MSG quit{};
    // PM_REMOVE takes the quit out of the thread's queue. Left there, it would end the next
    // message loop that runs on this thread.
    ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 0u);
    // Balances the second of the two startups above.
    sockets->Cleanup();
}

TEST_F(ShellTest, ResourcesAreMadeAtCreation) {
    ASSERT_NE(Open(), nullptr);
    // The handles are borrowed from mainWindow, so the test must not delete them.
    struct Expected {
        HFONT Font;
        LONG Height, Width, Weight;
    };
    const Expected fonts[] = {
        {mainWindow.FontHeading.get(), 18, 8, 700}, {mainWindow.FontBody.get(), 15, 6, 500},
        {mainWindow.FontLabel.get(), 15, 6, 500},   {mainWindow.FontBanner.get(), 12, 5, 400},
        {mainWindow.FontTerms.get(), 12, 5, 500},
    };
    // A positive lfHeight asks for a cell height, internal leading included, so 18 is the height
    // of a whole heading line and not of its letters.
    for (const Expected& font : fonts) {
        LOGFONTA attributes{};
        // GetObjectA returns the number of bytes it stored. A null handle or an object of another
        // kind would not give the size of a LOGFONTA.
        ASSERT_EQ(GetObjectA(font.Font, sizeof attributes, &attributes),
                  static_cast<int>(sizeof attributes));
        EXPECT_EQ(attributes.lfHeight, font.Height);
        EXPECT_EQ(attributes.lfWidth, font.Width);
        EXPECT_EQ(attributes.lfWeight, font.Weight);
        EXPECT_EQ(attributes.lfQuality, 1);
        // Six fields that must stay 0 are added up, so one check covers them all.
        EXPECT_EQ(attributes.lfItalic + attributes.lfUnderline + attributes.lfStrikeOut +
                      attributes.lfEscapement + attributes.lfCharSet + attributes.lfPitchAndFamily,
                  0);
        // This is the name the font was asked for. Windows may draw with a substitute, and the
        // field would still read "verdana".
        EXPECT_STREQ(attributes.lfFaceName, "verdana");
    }
    // Body and label share the numbers 15, 6 and 500 but must be two objects, so that each can be
    // deleted by its own owner.
    EXPECT_NE(mainWindow.FontBody.get(), mainWindow.FontLabel.get());

    const OPENFILENAMEA& dialog = mainWindow.FileDialogTemplate;
    // A literal instead of sizeof, so the check does not depend on the structure's size in this
    // build.
    EXPECT_EQ(dialog.lStructSize, 76u);
    EXPECT_EQ(dialog.hwndOwner, window);
    EXPECT_EQ(dialog.hInstance, GetModuleHandleA(nullptr));
    ASSERT_NE(dialog.lpstrFilter, nullptr);
    // The filter contains null characters, so its length is given: 11 + 6 + 10 + 7 for the four
    // texts with their nulls, plus 1 for the extra null that ends the list, makes 35.
    EXPECT_EQ(std::string(dialog.lpstrFilter, 35),
              std::string("Text Files\0*.txt\0CSV files\0*.csv*\0\0", 35));
    // The template points at mainWindow.FileName, so the dialog writes its result there, and
    // nMaxFile is what bounds that write.
    EXPECT_EQ(dialog.lpstrFile, mainWindow.FileName);
    EXPECT_EQ(dialog.nMaxFile, 260u);
    EXPECT_EQ(dialog.Flags, static_cast<DWORD>(OFN_EXPLORER | OFN_LONGNAMES | OFN_FILEMUSTEXIST |
                                               OFN_PATHMUSTEXIST | OFN_HIDEREADONLY));
    EXPECT_EQ(dialog.lpstrCustomFilter, nullptr);
    EXPECT_EQ(dialog.lpstrInitialDir, nullptr);
    EXPECT_EQ(dialog.lpstrTitle, nullptr);
}

TEST_F(ShellTest, FrameBitmapsAreLoadedFromTheResources) {
    ASSERT_NE(Open(), nullptr);
    struct Expected {
        HBITMAP Bitmap;
        LONG Width, Height;
    };
    // 616 is the window's width of 618 less one border pixel on each side, so the top and bottom
    // pieces span the client area.
    const Expected bitmaps[] = {{mainWindow.FrameLeft.get(), 8, 426},
                                {mainWindow.FrameTop.get(), 616, 8},
                                {mainWindow.FrameRight.get(), 8, 426},
                                {mainWindow.FrameBottom.get(), 616, 8}};
    for (const Expected& expected : bitmaps) {
        BITMAP bitmap{};
        // GetObjectA returns 0 for a null handle, so a bitmap that failed to load stops the test
        // here.
        ASSERT_NE(GetObjectA(expected.Bitmap, sizeof bitmap, &bitmap), 0);
        EXPECT_EQ(bitmap.bmWidth, expected.Width);
        EXPECT_EQ(bitmap.bmHeight, expected.Height);
    }
}

namespace {
// Position counts separators too, which is why the tables skip numbers: after "Action Page 5" at 5
// the next item is at 7. A State of ~0u means that ExpectItems leaves the state unchecked.
struct ExpectedItem {
    int Position;
    const char* Text;
    UINT Id;
    UINT State; // grayed items are MFS_GRAYED (3)
};
// The popup as it stands before any feed: the six action pages have the ids 30 to 35, 30 plus
// their position, and are grayed.
constexpr ExpectedItem ActionsPopupItems[] = {
    {0, "Action Page 0", 30, MFS_GRAYED},
    {1, "Action Page 1", 31, MFS_GRAYED},
    {2, "Action Page 2", 32, MFS_GRAYED},
    {3, "Action Page 3", 33, MFS_GRAYED},
    {4, "Action Page 4", 34, MFS_GRAYED},
    {5, "Action Page 5", 35, MFS_GRAYED},
    {7, "&Refresh/Enable Menu Above", 5, 0},
    {8, "&Go To Full Web Page On Selected Action", 57, 0},
    {9, "Go To &Home Site Index Page", 14, ~0u}, // the default item: its own test
    {10, "&Exit", 11, 0},
};
constexpr ExpectedItem LoadClearItems[] = {
    {0, "&Paste", 88, 0},
    {1, "&Copy", 89, 0},
    {2, "Cu&t", 90, 0},
    {4, "Clear Co&mments", 61, 0},
    {5, "&Save These Comments", 65, 0},
    {7, "Clear F&riends", 62, 0},
    {8, "Load Friends Emails from &File", 64, 0},
    {9, "Import Friends Emails from &Addressbook", 63, 0},
};
constexpr ExpectedItem HelpItems[] = {
    {0, "Ho&w Do I Use This Page?", 10, 0}, {1, "Email &Us", 13, 0},
    {2, "Make A &Donation", 59, 0},         {3, "&Terms and Conditions", 12, 0},
    {4, "&Reset Connection", 68, 0},
};

// TRUE makes the second argument a position instead of a command id. If the query fails, the
// zeroed structure gives type 0, which reads as a plain text item.
UINT ItemType(HMENU menu, int position) {
    MENUITEMINFOA item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE;
    GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &item);
    return item.fType;
}

// N is deduced, so items must be passed as an array and not as a pointer. The count includes
// separators: 10 items and 1 separator make 11 for the actions popup. A failed ASSERT leaves this
// helper only, and the calling test goes on.
template <size_t N>
void ExpectItems(HMENU popup, const ExpectedItem (&items)[N], int count, const int* separators) {
    ASSERT_EQ(GetMenuItemCount(popup), count);
    for (const ExpectedItem& item : items) {
        SCOPED_TRACE(item.Text);
        EXPECT_EQ(MenuItemText(popup, item.Position), item.Text);
        EXPECT_EQ(MenuItemId(popup, item.Position), item.Id);
        if (item.State != ~0u) {
            EXPECT_EQ(MenuItemState(popup, item.Position), item.State);
        }
    }
    // The list of separator positions ends with a negative number. A popup without separators
    // passes just {-1}.
    for (const int* at = separators; *at >= 0; ++at)
        EXPECT_TRUE(ItemType(popup, *at) & MFT_SEPARATOR) << *at;
}
} // namespace

TEST_F(ShellTest, MenuBarReadsAsItsTable) {
    ASSERT_NE(Open(), nullptr);
    HMENU bar = GetMenu(window);
    ASSERT_EQ(GetMenuItemCount(bar), 5);
    const char* barTexts[] = {"Current Priority &Actions", "&Load/Clear", "&Help",
                              "Setup Contact &Information", "&Minimize"};
    for (int position = 0; position < 5; ++position) {
        SCOPED_TRACE(barTexts[position]);
        EXPECT_EQ(MenuItemText(bar, position), barTexts[position]);
        // From "&Load/Clear" on, every entry is right-justified.
        EXPECT_EQ((ItemType(bar, position) & MFT_RIGHTJUSTIFY) != 0, position >= 1);
        // The first three entries open popups. The last two are plain commands, so ids are checked
        // for positions 3 and 4 only.
        EXPECT_EQ(GetSubMenu(bar, position) != nullptr, position <= 2);
    }
    EXPECT_EQ(MenuItemId(bar, 3), 60u);
    // "&Minimize" has the same id, 11, as "&Exit" in the actions popup, so both reach the same
    // command handler.
    EXPECT_EQ(MenuItemId(bar, 4), 11u);

    const int actionsSeparators[] = {6, -1};
    ExpectItems(GetSubMenu(bar, 0), ActionsPopupItems, 11, actionsSeparators);
    const int loadSeparators[] = {3, 6, -1};
    ExpectItems(GetSubMenu(bar, 1), LoadClearItems, 10, loadSeparators);
    const int noSeparators[] = {-1};
    ExpectItems(GetSubMenu(bar, 2), HelpItems, 5, noSeparators);
}

TEST_F(ShellTest, HomeSiteItemIsMadeTheDefault) {
    ASSERT_NE(Open(), nullptr);
    // Compared for equality and not as a bit, so the item must be the default and at the same time
    // neither grayed nor checked.
    EXPECT_EQ(MenuItemState(GetSubMenu(GetMenu(window), 0), 9), static_cast<UINT>(MFS_DEFAULT));
}

namespace {
// Sees the main window's system commands and keeps a move from starting a real move loop.
WNDPROC originalProc = nullptr;
// A global, because a window procedure has no other way to hand its findings to the test. It is
// emptied before each click.
std::vector<WPARAM> systemCommands;
// Messages other than WM_SYSCOMMAND go on to the program's procedure, so its own handling of the
// button press still decides whether a move starts. originalProc must be set for that.
LRESULT CALLBACK RecordSystemCommands(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND) {
        systemCommands.push_back(wParam);
        return 0;
    }
    return CallWindowProcA(originalProc, window, message, wParam, lParam);
}
} // namespace

TEST_F(ShellTest, DragZoneOfTheMenuBarStartsAMove) {
    ASSERT_NE(Open(), nullptr);
    KillTimer(window, 55);
    originalProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordSystemCommands)));
    // WM_NCLBUTTONDOWN carries screen coordinates, so the offsets in the table are added to the
    // window's corner.
    RECT rect = WindowRect(window);
    struct Click {
        int Dx, Dy;
        bool Moves;
    };
    // The zone runs from 118 to 330 across and from 0 to 18 down, both ends included. 117, 331 and
    // 19 lie one pixel outside.
    const Click clicks[] = {{118, 18, true},  {330, 18, true},  {118, 0, true},
                            {200, 10, true},  {117, 18, false}, {331, 18, false},
                            {200, 19, false}, {117, 0, false},  {20, 5, false}};
    for (const Click& click : clicks) {
        systemCommands.clear();
        // HTNOWHERE: the default processing has nothing to open, so only the zone test acts.
        SendMessageA(window, WM_NCLBUTTONDOWN, HTNOWHERE,
                     MAKELPARAM(rect.left + click.Dx, rect.top + click.Dy));
        std::vector<WPARAM> expected;
        if (click.Moves)
            expected.push_back(0xF012);
        // Comparing the whole list also catches a move that is started twice, or some other system
        // command.
        EXPECT_EQ(systemCommands, expected) << click.Dx << ", " << click.Dy;
    }
    // Puts the program's procedure back. Otherwise later system commands, the fixture's included,
    // would still be swallowed.
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(originalProc));
}

TEST_F(ShellTest, BackgroundFollowsTheSystemColour) {
    ASSERT_NE(Open(), nullptr);
    KillTimer(window, 55);
    EXPECT_EQ(mainWindow.BackgroundColor, Lightened(GetSysColor(COLOR_BTNFACE)));
    HBRUSH before = mainWindow.BackgroundBrush.get();
    // With an unchanged system colour the brush must survive, since the window class and earlier
    // callers hold its handle.
    UpdateBackgroundBrush();
    EXPECT_EQ(mainWindow.BackgroundBrush.get(), before); // same colour, same brush

    INT element = COLOR_BTNFACE;
    COLORREF face = RGB(100, 50, 0);
    ASSERT_TRUE(SetSysColors(1, &element, &face));
    PumpMessages(50);
    // Half way to white from (100, 50, 0): 355 / 2 = 177, 305 / 2 = 152 and 255 / 2 = 127.
    const COLORREF expected = RGB(177, 152, 127);

    // The next erase fills the whole client area with the new colour.
    RECT client{};
    GetClientRect(window, &client);
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    // Made from the window's DC, because a new memory DC holds a monochrome bitmap, and a canvas
    // compatible with that would have no colours.
    HBITMAP canvas = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ previous = SelectObject(memory, canvas);
    // The answer 1 tells Windows that the background has been erased. Otherwise BeginPaint would
    // report the erasing as still to be done.
    EXPECT_EQ(SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0), 1);
    EXPECT_EQ(GetPixel(memory, 0, 0), expected);
    EXPECT_EQ(GetPixel(memory, client.right - 1, client.bottom - 1), expected);
    // A bitmap cannot be deleted while it is selected, so the old one goes back first.
    SelectObject(memory, previous);
    DeleteObject(canvas);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    // And so does the window's own repaint.
    InvalidateRect(window, nullptr, TRUE);
    // Sends WM_PAINT straight to the window, so the pixel can be read without pumping messages.
    UpdateWindow(window);
    HDC dc = GetDC(window);
    // A spot of bare background: left of the right frame piece, which starts at 608, and above the
    // rights line, which starts at 404.
    EXPECT_EQ(GetPixel(dc, 600, 396), expected);
    ReleaseDC(window, dc);
    EXPECT_EQ(mainWindow.BackgroundColor, expected);
    EXPECT_NE(mainWindow.BackgroundBrush.get(), before);

    // So does a static control's colour request.
    face = RGB(20, 40, 60);
    // PumpMessages is not called after this change, unlike above, so the colour request must
    // already answer with the new colour.
    ASSERT_TRUE(SetSysColors(1, &element, &face));
    HWND label = CreateWindowExA(0, "static", "x", WS_CHILD, 0, 0, 10, 10, window, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    HDC labelDc = GetDC(label);
    // Set to OPAQUE first, so that TRANSPARENT afterwards can only come from the message handler.
    SetBkMode(labelDc, OPAQUE);
    HBRUSH answer = reinterpret_cast<HBRUSH>(SendMessageA(window, WM_CTLCOLORSTATIC,
                                                          reinterpret_cast<WPARAM>(labelDc),
                                                          reinterpret_cast<LPARAM>(label)));
    EXPECT_EQ(GetBkMode(labelDc), TRANSPARENT);
    ReleaseDC(label, labelDc);
    EXPECT_EQ(answer, mainWindow.BackgroundBrush.get());
    LOGBRUSH brush{};
    ASSERT_NE(GetObjectA(answer, sizeof brush, &brush), 0);
    // (255 + 20) / 2 = 137, (255 + 40) / 2 = 147 and (255 + 60) / 2 = 157, read from the brush
    // itself and not from mainWindow.
    EXPECT_EQ(brush.lbColor, RGB(137, 147, 157));
    WNDCLASSEXA info{};
    info.cbSize = sizeof info;
    GetClassInfoExA(GetModuleHandleA(nullptr), "SimpleWinClass", &info);
    EXPECT_EQ(info.hbrBackground, answer); // the class never keeps a deleted brush
}

TEST_F(ShellTest, RunMainWindowReturnsTheQuitMessagesCode) {
    // The quit arrives once the window is up and the queue is empty.
    PostQuitMessage(7);
    // Runs the program's own loop without Open, so the window is reached through mainWindow.Window
    // below. The quit ends the loop but does not destroy the window, which can still be found.
    EXPECT_EQ(RunMainWindow(GetModuleHandleA(nullptr), SW_SHOWDEFAULT), 7);
    EXPECT_EQ(FindWindowA("SimpleWinClass", "Voxtally"), mainWindow.Window);
    EXPECT_TRUE(IsWindowVisible(mainWindow.Window));
}

namespace {
// FALSE for WM_NCCREATE makes CreateWindowExA give up and return null.
LRESULT CALLBACK RefuseCreation(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        return FALSE;
    return DefWindowProcA(window, message, wParam, lParam);
}
// The thread id travels in the pointer argument, so there is no shared memory to keep alive. The
// code 99 differs from the 0 the test expects, which tells a rescued run from one that ended by
// itself.
DWORD WINAPI QuitLater(void* thread) {
    Sleep(5000);
    PostThreadMessageA(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(thread)), WM_QUIT, 99, 0);
    return 0;
}
} // namespace

TEST(MainWindowCreation, AWindowThatCannotBeCreatedEndsTheRun) {
    // A class of that name whose windows refuse to be created: no window, so no message could
    // ever end the loop. The watchdog's quit (99) only comes if the run waits for one anyway.
    WNDCLASSEXA refusing{};
    refusing.cbSize = sizeof refusing;
    refusing.lpfnWndProc = RefuseCreation;
    refusing.hInstance = GetModuleHandleA(nullptr);
    refusing.lpszClassName = "SimpleWinClass";
    // Registration fails if the name is already taken in this module, so the class of an earlier
    // test must be gone by now.
    ASSERT_NE(RegisterClassExA(&refusing), 0);
    MSG peek;
    PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE); // the thread has a queue for the watchdog
    HANDLE watchdog = CreateThread(
        nullptr, 0, QuitLater, reinterpret_cast<void*>(static_cast<UINT_PTR>(GetCurrentThreadId())),
        0, nullptr);
    ASSERT_NE(watchdog, nullptr);
    EXPECT_EQ(RunMainWindow(GetModuleHandleA(nullptr), SW_SHOWDEFAULT), 0);
    EXPECT_EQ(mainWindow.Window, nullptr);
    CloseHandle(watchdog);
}
