// The tray icon and its alert, the five timers, hiding, the tray click and power events.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "platform/command_ids.h"
#include "window/tray.h"
#include "model/long_texts.h"
#include "shell/main_window.h"
#include "state/program_state.h"
#include "window/commands.h"
#include "shell_fixture.h"
#include "support/expected_messages.h"
#include "support/import_hook.h"
#include "support/window_driver.h"

namespace {
constexpr int RefreshMenu = 5, AlertOn = 50, AlertOff = 51, Hide = 11;
// A tray notification in this message carries the icon's identifier in wParam and the mouse
// message in lParam.
constexpr UINT TrayCallback = WM_USER + 5;

RECT WindowRect() {
    RECT rect{};
    GetWindowRect(mainWindow.Window, &rect);
    return rect;
}

// Delivers the tick directly: the handler has finished when this returns, and the timer need be
// neither due nor running. Tests that care whether it runs ask TimerWasRunning.
void Timer(int id) {
    SendMessageA(mainWindow.Window, WM_TIMER, static_cast<WPARAM>(id), 0);
}

// Notes AutoRefresh as each CmdRefreshMenu is sent (the refresh itself clears it).
std::vector<int> autoRefreshAtRefresh;
// Filled at the same moment as the list above, so equal indexes describe the same refresh.
std::vector<int> powerStateAtRefresh;
// Called for the messages a SentMessageLog sees. A zero lParam leaves out notifications from
// controls, which carry their window handle there.
void NoteRefresh(const SentMessage& message) {
    if (message.Window == mainWindow.Window && message.Message == WM_COMMAND &&
        message.LParam == 0 && LOWORD(message.WParam) == RefreshMenu) {
        autoRefreshAtRefresh.push_back(tray.AutoRefresh);
        powerStateAtRefresh.push_back(tray.PowerState);
    }
}

// What the program asks of Windows, noted on the way and passed on: the period of every timer it
// starts, and the icon of every change of its tray icon.
struct TimerStart {
    HWND Window;
    UINT_PTR Id;
    UINT Period;
};
std::vector<TimerStart> timerStarts;
std::vector<HICON> iconsShown;
// The replacement functions are plain callbacks without an object to refer to, so they find their
// hooks through these pointers, which are null outside the life of a CallRecorders.
ImportHook* setTimerHook = nullptr;
ImportHook* notifyIconHook = nullptr;

// Notes the start and then makes the real call, so the timer does run and the caller gets the
// genuine result.
UINT_PTR WINAPI RecordSetTimer(HWND window, UINT_PTR id, UINT period, TIMERPROC procedure) {
    timerStarts.push_back({window, id, period});
    return setTimerHook->Original<decltype(&SetTimer)>()(window, id, period, procedure);
}

BOOL WINAPI RecordNotifyIcon(DWORD message, PNOTIFYICONDATAA record) {
    // Only changes that carry an icon count. The probe in TrayIconPresent sets just the tip and
    // therefore never adds to the list.
    if (message == NIM_MODIFY && (record->uFlags & NIF_ICON))
        iconsShown.push_back(record->hIcon);
    return notifyIconHook->Original<decltype(&Shell_NotifyIconA)>()(message, record);
}

// Installs both hooks for as long as it lives. Only one may exist at a time, because the lists and
// the hook pointers are shared, and it must be created before the window whose first calls are to
// be seen.
class CallRecorders {
  public:
    CallRecorders() {
        timerStarts.clear();
        iconsShown.clear();
        setTimerHook = &setTimer_;
        notifyIconHook = &notifyIcon_;
    }
    ~CallRecorders() {
        setTimerHook = nullptr;
        notifyIconHook = nullptr;
    }
    // To be asserted before anything else: without the hooks the lists stay empty, and a check for
    // "never started" would pass for no reason.
    bool Installed() const { return setTimer_.Installed() && notifyIcon_.Installed(); }

  private:
    ImportHook setTimer_{"user32.dll", "SetTimer", reinterpret_cast<void*>(RecordSetTimer)};
    ImportHook notifyIcon_{"shell32.dll", "Shell_NotifyIconA",
                           reinterpret_cast<void*>(RecordNotifyIcon)};
};

// The period the main window's timer id was last started with; 0 when it never was.
UINT LastPeriod(int id) {
    UINT period = 0;
    // Runs to the end on purpose, so that a later start replaces an earlier one: starts of 500 and
    // then 1000 for the same id give 1000.
    for (const TimerStart& start : timerStarts)
        if (start.Window == mainWindow.Window && start.Id == static_cast<UINT_PTR>(id))
            period = start.Period;
    return period;
}

// The pixels and mask of an icon, to tell icons apart by what they show.
std::vector<BYTE> IconPixels(HICON icon) {
    std::vector<BYTE> pixels;
    ICONINFO info{};
    // An empty result means that the icon could not be read. Two unreadable icons would compare
    // equal, so a test has to rule out the empty case first.
    if (!icon || !GetIconInfo(icon, &info))
        return pixels;
    HDC screen = GetDC(nullptr);
    // Colour first, then mask, in the same order for every icon, since the results are compared as
    // whole byte strings. A missing colour bitmap is skipped.
    for (HBITMAP bitmap : {info.hbmColor, info.hbmMask}) {
        BITMAP size{};
        if (!bitmap || !GetObjectA(bitmap, sizeof size, &size))
            continue;
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = size.bmWidth;
        format.bmiHeader.biHeight = size.bmHeight;
        format.bmiHeader.biPlanes = 1;
        // Asking for 32 bits converts every bitmap to one format without row padding, so width x
        // height x 4 bytes is exact: a 32 x 32 image needs 4096.
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        std::vector<BYTE> part(static_cast<size_t>(size.bmWidth) * size.bmHeight * 4);
        GetDIBits(screen, bitmap, 0, static_cast<UINT>(size.bmHeight), part.data(), &format,
                  DIB_RGB_COLORS);
        pixels.insert(pixels.end(), part.begin(), part.end());
    }
    ReleaseDC(nullptr, screen);
    // GetIconInfo hands over copies of both bitmaps, and the caller has to delete them.
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return pixels;
}

// The program's icon resource id as the tray shows it (the size the program loads).
std::vector<BYTE> ResourceIconPixels(int id) {
    // Zero sizes with LR_DEFAULTSIZE select the system's standard icon size. The icon is not
    // loaded as shared, so it is destroyed below once its pixels have been copied.
    HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id),
                                               IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    std::vector<BYTE> pixels = IconPixels(icon);
    if (icon)
        DestroyIcon(icon);
    return pixels;
}

// Opens the window for each test with the recorders already in place. The members of ShellTest are
// built before those here, and the window is opened only in SetUp, when all of them exist.
class TrayTest : public ShellTest {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the bodies can rely on the
        // hooks and on an open window.
        ASSERT_TRUE(calls.Installed());
        autoRefreshAtRefresh.clear();
        powerStateAtRefresh.clear();
        ASSERT_NE(Open(), nullptr);
        KillTimer(window, 55); // the welcome boxes only where a test asks for them
        // Drops what the opening itself sent and showed, so tests can compare complete lists. The
        // timer starts are kept, because the test of the periods reads those made while opening.
        sent.Clear();
        iconsShown.clear();
    }
    CallRecorders calls; // before the window: its first timers are seen too
    SentMessageLog refreshes{NoteRefresh};
};
} // namespace

TEST_F(TrayTest, TimersStartWithTheirPeriods) {
    // Opened without a contact: the refresh, the auto-hide and the welcome start with the window.
    EXPECT_EQ(LastPeriod(53), 21600000u); // six hours
    EXPECT_EQ(LastPeriod(54), 600000u);   // ten minutes
    EXPECT_EQ(LastPeriod(55), 500u);
    // Zero stands for never started: the blink timer waits for an alert.
    EXPECT_EQ(LastPeriod(52), 0u);
    SendCommand(AlertOn);
    EXPECT_EQ(LastPeriod(52), 1000u);
    // Forgets the start made at opening; otherwise the last line would find the same 600000 even
    // if the click restarted nothing.
    timerStarts.clear();
    SendMessageA(window, TrayCallback, 6, WM_LBUTTONDOWN); // restarts the auto-hide
    EXPECT_EQ(LastPeriod(54), 600000u);
}

// Uses a plain TEST because the contact must be in the registry before the window opens, and
// TrayTest opens it in SetUp.
TEST(TrayTimers, AStoredContactWaitsHalfAMinuteForTheFirstRefresh) {
    CallRecorders calls;
    ASSERT_TRUE(calls.Installed());
    MessageBoxWatcher boxes;
    RecordActivist("ann@example.org", "VA", "22204");
    ASSERT_NE(OpenMainWindow(GetModuleHandleA(nullptr)), nullptr);
    EXPECT_EQ(LastPeriod(56), 30000u);
    // With a contact stored the welcome is not started; timer 56 takes its place.
    EXPECT_EQ(LastPeriod(55), 0u);
    EXPECT_EQ(LastPeriod(53), 21600000u);
    EXPECT_EQ(LastPeriod(54), 600000u);
    KillTimer(mainWindow.Window, 56);
}

TEST_F(TrayTest, IconIsAddedWithItsIdentifierAndLoadedIcons) {
    EXPECT_TRUE(TrayIconPresent(6));
    // Shows that the probe tells identifiers apart and does not simply succeed for any number.
    EXPECT_FALSE(TrayIconPresent(5));
    EXPECT_NE(tray.IconNormal.get(), nullptr);
    EXPECT_NE(tray.IconAlert.get(), nullptr);
    EXPECT_NE(tray.IconNormal.get(), tray.IconAlert.get());
}

TEST_F(TrayTest, BlinkTimerTogglesThePhaseAndTheIcon) {
    // The icons are compared by pixels because the ones loaded here have different handles from
    // those the program holds.
    const std::vector<BYTE> normal = ResourceIconPixels(400), alert = ResourceIconPixels(401);
    ASSERT_FALSE(normal.empty());
    // If both looked alike, the checks below could not tell the phases apart.
    ASSERT_NE(normal, alert);
    EXPECT_EQ(tray.BlinkPhase, 0);
    Timer(52);
    EXPECT_EQ(tray.BlinkPhase, 1);
    ASSERT_EQ(iconsShown.size(), 1u);
    EXPECT_TRUE(IconPixels(iconsShown.back()) == alert) << "phase 1 shows icon 401";
    Timer(52);
    EXPECT_EQ(tray.BlinkPhase, 0);
    ASSERT_EQ(iconsShown.size(), 2u);
    EXPECT_TRUE(IconPixels(iconsShown.back()) == normal) << "phase 0 shows icon 400";
    Timer(52);
    SendCommand(AlertOff); // the alert ends on the normal icon
    // Three ticks and the end of the alert make four icon changes. The third tick had left phase
    // 1, so the fourth entry shows the return to normal.
    ASSERT_EQ(iconsShown.size(), 4u);
    EXPECT_TRUE(IconPixels(iconsShown[2]) == alert);
    EXPECT_TRUE(IconPixels(iconsShown[3]) == normal);
    EXPECT_TRUE(TrayIconPresent(6)); // the identifier stays 6
}

TEST_F(TrayTest, AlertOnBlinksEverySecondUntilAlertOff) {
    SendCommand(AlertOn);
    EXPECT_EQ(tray.BlinkPhase, 0); // the first change comes a second later
    // Waits for the real timer with its period of one second; 3000 ms leaves room for a slow
    // machine.
    ASSERT_TRUE(PumpUntil([] { return tray.BlinkPhase == 1; }, 3000));
    ASSERT_TRUE(PumpUntil([] { return tray.BlinkPhase == 0; }, 3000));
    ASSERT_TRUE(PumpUntil([] { return tray.BlinkPhase == 1; }, 3000));
    // Again while blinking: the period restarts, the phase goes on from where it was.
    SendCommand(AlertOn);
    EXPECT_EQ(tray.BlinkPhase, 1);
    SendCommand(AlertOff);
    EXPECT_EQ(tray.BlinkPhase, 0);
    EXPECT_FALSE(TimerWasRunning(52));
    // Longer than one period, so a blink timer still running would have changed the phase by now.
    PumpMessages(1200);
    EXPECT_EQ(tray.BlinkPhase, 0);
}

TEST_F(TrayTest, TrayClickShowsTheWindowAtItsPlaceAndEndsTheAlert) {
    SendCommand(AlertOn);
    Timer(52);
    // Moves the window away from its usual place, so that the position checked below can only come
    // from the click.
    SetWindowPos(window, nullptr, 10, 20, 618, 448, SWP_NOZORDER);
    SendCommand(Hide);
    ASSERT_FALSE(IsWindowVisible(window));
    // Hiding ended the first alert, so it is raised again to give the click something to end.
    SendCommand(AlertOn);
    Timer(52);
    KillTimer(window, 54); // so that only the click can have started it again
    sent.Clear();

    SendMessageA(window, TrayCallback, 6, WM_LBUTTONDOWN);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(mainWindow.WindowHidden, 0);
    RECT rect = WindowRect();
    EXPECT_EQ(rect.left, 204);
    EXPECT_EQ(rect.top, 149);
    EXPECT_EQ(rect.right - rect.left, 618);
    EXPECT_EQ(rect.bottom - rect.top, 448);
    // The log was cleared just before the click, so the whole reaction sends this one command and
    // no other.
    EXPECT_EQ(sent.Commands(), (std::vector<int>{AlertOff}));
    EXPECT_EQ(tray.BlinkPhase, 0);
    EXPECT_FALSE(TimerWasRunning(52));
    EXPECT_TRUE(TimerWasRunning(54)); // restarted
}

TEST_F(TrayTest, OtherTrayNotificationsAreIgnored) {
    SendCommand(Hide);
    sent.Clear();
    struct Notice {
        WPARAM Id;
        LPARAM Mouse;
    };
    // Each notice differs from the accepted one in a single part: four have the right identifier
    // with another mouse message, two the left button with another identifier.
    for (Notice notice :
         {Notice{6, WM_RBUTTONDOWN}, Notice{6, WM_LBUTTONDBLCLK}, Notice{6, WM_LBUTTONUP},
          Notice{6, WM_MOUSEMOVE}, Notice{7, WM_LBUTTONDOWN}, Notice{0, WM_LBUTTONDOWN}})
        EXPECT_EQ(SendMessageA(window, TrayCallback, notice.Id, notice.Mouse), 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(mainWindow.WindowHidden, 1);
    EXPECT_TRUE(sent.Commands().empty());
}

TEST_F(TrayTest, HideEndsTheAlertAndKeepsTheProgramInTheTray) {
    SendCommand(AlertOn);
    Timer(52);
    SendCommand(Hide);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(mainWindow.WindowHidden, 1);
    // The test sends only the first two, so the last one comes from the handling of Hide.
    EXPECT_EQ(sent.Commands(), (std::vector<int>{AlertOn, Hide, AlertOff}));
    EXPECT_EQ(tray.BlinkPhase, 0);
    EXPECT_FALSE(TimerWasRunning(52));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(TrayIconPresent());
}

TEST_F(TrayTest, RefreshTimerStartsAnAutomaticRefresh) {
    Timer(53);
    // One refresh, with AutoRefresh already 1 when the command was sent. Reading the field after
    // the tick would be too late, as the refresh clears it.
    EXPECT_EQ(autoRefreshAtRefresh, (std::vector<int>{1}));
    EXPECT_TRUE(TimerWasRunning(53)); // it repeats
}

TEST_F(TrayTest, FirstRefreshTimerRefreshesOnceAsTheUserWould) {
    // Opened without a contact, the window has not started this timer. It is started here because
    // the last check would otherwise hold even if the tick did not stop it.
    SetTimer(window, 56, 30000, nullptr);
    Timer(56);
    EXPECT_EQ(autoRefreshAtRefresh, (std::vector<int>{0}));
    EXPECT_FALSE(TimerWasRunning(56));
}

TEST_F(TrayTest, WelcomeTimerShowsTheTwoFirstRunBoxesOnce) {
    // SetUp stopped this timer, so it is started again with the program's own period.
    SetTimer(window, 55, 500, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return boxes.Count() >= 2; }, 5000));
    // More than two periods of 500 ms, so a timer that had not been stopped would have brought up
    // further boxes.
    PumpMessages(1200);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].Caption, "Voxtally Message");
    EXPECT_EQ(boxes.Boxes()[1].Caption, "Voxtally Message");
    EXPECT_EQ(boxes.Texts()[0], expected::Welcome);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(boxes.Texts()[0].rfind("Welcome to the Voxtally program.", 0), 0u);
    EXPECT_EQ(boxes.Texts()[1],
              "Please start by entering the contact information you will be using for your "
              "submissions.\r\n\r\nJust fill in this form and click on \"Add / Update\".  Your "
              "email address should then appear \r\nhighlighted in the listbox \"You're set to "
              "submit as\" in the lower left.");
    EXPECT_FALSE(TimerWasRunning(55));
}

TEST_F(TrayTest, AutoHideHidesAnActionPageWhoseCommentsDidNotChange) {
    ShowPage(PageAction);
    // Uses the comments box if the page has made one and adds a stand-alone edit with the same id
    // if not, so the test does not depend on the page's contents.
    HWND comments = Child(2) ? Child(2) : MakeChildEdit(2, "");
    SetWindowTextA(comments, "abc");
    // Stores the present length of the comments as the mark, so the text has to be set first. The
    // tick then finds 3 characters against a mark of 3 and hides the window.
    RestartAutoHide();
    EXPECT_EQ(tray.CommentsLengthMark, 3);
    Timer(54);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(mainWindow.WindowHidden, 1);
    EXPECT_TRUE(TimerWasRunning(54)); // it keeps running
}

TEST_F(TrayTest, TypingInTheCommentsPostponesTheHide) {
    ShowPage(PageAction);
    HWND comments = Child(2) ? Child(2) : MakeChildEdit(2, "");
    SetWindowTextA(comments, "abc");
    RestartAutoHide();
    SetWindowTextA(comments, "abcdef");
    // The mark is 3 and the text now has 6 characters, so the window stays and the mark moves up
    // to 6. The next tick finds both equal and hides it.
    Timer(54);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(mainWindow.WindowHidden, 0);
    EXPECT_EQ(tray.CommentsLengthMark, 6);
    Timer(54); // ten more minutes without typing
    EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(TrayTest, OtherPagesHideAfterTheTimeWhenNoMarkIsLeft) {
    ShowPage(PageContacts);
    // A precondition: the test after this one shows that a mark other than 0 keeps such a page
    // open.
    ASSERT_EQ(tray.CommentsLengthMark, 0);
    Timer(54);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(mainWindow.WindowHidden, 1);
}

TEST_F(TrayTest, AMarkLeftByAnActionPageKeepsOtherPagesShown) {
    ShowPage(PageAction);
    HWND comments = Child(2) ? Child(2) : MakeChildEdit(2, "");
    SetWindowTextA(comments, "some words");
    RestartAutoHide();
    ShowPage(PageInfo, InfoMessage); // removes the comments box
    ASSERT_EQ(Child(2), nullptr);
    // The mark outlives the box it was taken from: "some words" has 10 characters, and the new
    // page leaves that number in place.
    EXPECT_EQ(tray.CommentsLengthMark, 10);
    // Two ticks, because after typing it is the second one that hides the window. Here the mark
    // never catches up, so the window stays after both.
    Timer(54);
    Timer(54);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(mainWindow.WindowHidden, 0);
}

TEST_F(TrayTest, EveryPageBuildRestartsTheAutoHide) {
    struct Page {
        int Mode, Kind;
    };
    for (Page page : {Page{PageContacts, 0}, Page{PageInfo, InfoMessage}, Page{PageAction, 0}}) {
        SCOPED_TRACE(page.Mode);
        // Stopped before each page, so a running timer afterwards can only have been started by
        // building that page.
        KillTimer(window, 54);
        ShowPage(page.Mode, page.Kind);
        EXPECT_TRUE(TimerWasRunning(54));
    }
}

TEST_F(TrayTest, PowerEventsMarkTheStateAndRefreshOnResume) {
    struct Event {
        WPARAM Value;
        int State;
        bool Refresh;
    };
    // Each row gives the event value, the expected power state and whether a refresh must follow;
    // -1 means that the event leaves the state alone.
    const Event events[] = {{4, 1, false}, {18, 2, true},   {6, 2, true},
                            {7, 2, true},  {10, -1, false}, {0, -1, false}};
    for (const Event& event : events) {
        SCOPED_TRACE(event.Value);
        // A value the handled events do not set, so an untouched state can be told from a written
        // one.
        tray.PowerState = -1;
        tray.AutoRefresh = 0;
        autoRefreshAtRefresh.clear();
        powerStateAtRefresh.clear();
        EXPECT_EQ(SendMessageA(window, WM_POWERBROADCAST, event.Value, 0), 1);
        if (event.Refresh) {
            EXPECT_EQ(autoRefreshAtRefresh, (std::vector<int>{1}));
            // Taken from the note made when the command was sent, which shows that the state was
            // set before the refresh began. The rows without a refresh read the field directly.
            EXPECT_EQ(powerStateAtRefresh, (std::vector<int>{2}));
        } else {
            EXPECT_TRUE(autoRefreshAtRefresh.empty());
            EXPECT_EQ(tray.PowerState, event.State);
        }
    }
    // Two resume notices, two refreshes.
    autoRefreshAtRefresh.clear();
    SendMessageA(window, WM_POWERBROADCAST, 7, 0);
    SendMessageA(window, WM_POWERBROADCAST, 18, 0);
    // The second notice is not swallowed because one has just been handled.
    EXPECT_EQ(autoRefreshAtRefresh.size(), 2u);
}

TEST(TrayInstallMode, TheInstallationPageHidesAfterTenMinutesForGood) {
    MessageBoxWatcher boxes;
    // Must be set before the window opens, which rules out TrayTest, whose SetUp opens it first.
    startup.InstallMode = 1;
    HWND window = OpenMainWindow(GetModuleHandleA(nullptr));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsWindowVisible(window));
    // Without a tray icon there is nothing to click, so the window hidden below has no way back
    // through the tray.
    EXPECT_FALSE(TrayIconPresent());
    // The tick is sent directly, so the test does not wait out the ten minutes.
    SendMessageA(window, WM_TIMER, 54, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(mainWindow.WindowHidden, 1);
}
