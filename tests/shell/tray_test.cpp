// The tray icon and its alert, the five timers, hiding, the tray click and power events.
#include <gtest/gtest.h>
#include <windows.h>

#include "model/long_texts.h"
#include "shell/main_window.h"
#include "shell/pages.h"
#include "shell/tray.h"
#include "shell_fixture.h"
#include "startup/startup.h"
#include "support/window_driver.h"

namespace {
constexpr int RefreshMenu = 5, AlertOn = 50, AlertOff = 51, Hide = 11;
constexpr UINT TrayCallback = WM_USER + 5;

RECT WindowRect() {
    RECT rect{};
    GetWindowRect(mainWindow.Window, &rect);
    return rect;
}

void Timer(int id) {
    SendMessageA(mainWindow.Window, WM_TIMER, static_cast<WPARAM>(id), 0);
}

// Notes AutoRefresh as each CmdRefreshMenu is sent (the refresh itself clears it).
std::vector<int> autoRefreshAtRefresh;
std::vector<int> powerStateAtRefresh;
void NoteRefresh(const SentMessage& message) {
    if (message.Window == mainWindow.Window && message.Message == WM_COMMAND &&
        message.LParam == 0 && LOWORD(message.WParam) == RefreshMenu) {
        autoRefreshAtRefresh.push_back(tray.AutoRefresh);
        powerStateAtRefresh.push_back(tray.PowerState);
    }
}

class TrayTest : public ShellTest {
  protected:
    void SetUp() override {
        autoRefreshAtRefresh.clear();
        powerStateAtRefresh.clear();
        ASSERT_NE(Open(), nullptr);
        KillTimer(window, 55); // the welcome boxes only where a test asks for them
        sent.Clear();
    }
    SentMessageLog refreshes{NoteRefresh};
};
} // namespace

TEST_F(TrayTest, IconIsAddedWithItsIdentifierAndLoadedIcons) {
    EXPECT_TRUE(TrayIconPresent(6));
    EXPECT_FALSE(TrayIconPresent(5));
    EXPECT_NE(tray.IconNormal.get(), nullptr);
    EXPECT_NE(tray.IconAlert.get(), nullptr);
    EXPECT_NE(tray.IconNormal.get(), tray.IconAlert.get());
}

TEST_F(TrayTest, BlinkTimerTogglesThePhase) {
    EXPECT_EQ(tray.BlinkPhase, 0);
    Timer(52);
    EXPECT_EQ(tray.BlinkPhase, 1);
    Timer(52);
    EXPECT_EQ(tray.BlinkPhase, 0);
    EXPECT_TRUE(TrayIconPresent(6)); // the identifier stays 6
}

TEST_F(TrayTest, AlertOnBlinksEverySecondUntilAlertOff) {
    SendCommand(AlertOn);
    EXPECT_EQ(tray.BlinkPhase, 0); // the first change comes a second later
    ASSERT_TRUE(PumpUntil([] { return tray.BlinkPhase == 1; }, 3000));
    ASSERT_TRUE(PumpUntil([] { return tray.BlinkPhase == 0; }, 3000));
    ASSERT_TRUE(PumpUntil([] { return tray.BlinkPhase == 1; }, 3000));
    // Again while blinking: the period restarts, the phase goes on from where it was.
    SendCommand(AlertOn);
    EXPECT_EQ(tray.BlinkPhase, 1);
    SendCommand(AlertOff);
    EXPECT_EQ(tray.BlinkPhase, 0);
    EXPECT_FALSE(TimerWasRunning(52));
    PumpMessages(1200);
    EXPECT_EQ(tray.BlinkPhase, 0);
}

TEST_F(TrayTest, TrayClickShowsTheWindowAtItsPlaceAndEndsTheAlert) {
    SendCommand(AlertOn);
    Timer(52);
    SetWindowPos(window, nullptr, 10, 20, 618, 448, SWP_NOZORDER);
    SendCommand(Hide);
    ASSERT_FALSE(IsWindowVisible(window));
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
    EXPECT_EQ(sent.Commands(), (std::vector<int>{AlertOn, Hide, AlertOff}));
    EXPECT_EQ(tray.BlinkPhase, 0);
    EXPECT_FALSE(TimerWasRunning(52));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(TrayIconPresent());
}

TEST_F(TrayTest, RefreshTimerStartsAnAutomaticRefresh) {
    Timer(53);
    EXPECT_EQ(autoRefreshAtRefresh, (std::vector<int>{1}));
    EXPECT_TRUE(TimerWasRunning(53)); // it repeats
}

TEST_F(TrayTest, FirstRefreshTimerRefreshesOnceAsTheUserWould) {
    SetTimer(window, 56, 30000, nullptr);
    Timer(56);
    EXPECT_EQ(autoRefreshAtRefresh, (std::vector<int>{0}));
    EXPECT_FALSE(TimerWasRunning(56));
}

TEST_F(TrayTest, WelcomeTimerShowsTheTwoFirstRunBoxesOnce) {
    SetTimer(window, 55, 500, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return boxes.Count() >= 2; }, 5000));
    PumpMessages(1200);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].Caption, "Voxtally Message");
    EXPECT_EQ(boxes.Boxes()[1].Caption, "Voxtally Message");
    EXPECT_EQ(boxes.Texts()[0], WelcomeText);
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
    HWND comments = Child(2) ? Child(2) : MakeChildEdit(2, "");
    SetWindowTextA(comments, "abc");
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
    Timer(54);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(mainWindow.WindowHidden, 0);
    EXPECT_EQ(tray.CommentsLengthMark, 6);
    Timer(54); // ten more minutes without typing
    EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(TrayTest, OtherPagesHideAfterTheTimeWhenNoMarkIsLeft) {
    ShowPage(PageContacts);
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
    EXPECT_EQ(tray.CommentsLengthMark, 10);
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
    const Event events[] = {{4, 1, false}, {18, 2, true},   {6, 2, true},
                            {7, 2, true},  {10, -1, false}, {0, -1, false}};
    for (const Event& event : events) {
        SCOPED_TRACE(event.Value);
        tray.PowerState = -1;
        tray.AutoRefresh = 0;
        autoRefreshAtRefresh.clear();
        powerStateAtRefresh.clear();
        EXPECT_EQ(SendMessageA(window, WM_POWERBROADCAST, event.Value, 0), 1);
        if (event.Refresh) {
            EXPECT_EQ(autoRefreshAtRefresh, (std::vector<int>{1}));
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
    EXPECT_EQ(autoRefreshAtRefresh.size(), 2u);
}

TEST(TrayInstallMode, TheInstallationPageHidesAfterTenMinutesForGood) {
    MessageBoxWatcher boxes;
    startup.InstallMode = 1;
    HWND window = OpenMainWindow(GetModuleHandleA(nullptr));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(TrayIconPresent());
    SendMessageA(window, WM_TIMER, 54, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(mainWindow.WindowHidden, 1);
}
