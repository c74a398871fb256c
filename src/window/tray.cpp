/*
 * Ties together the tray icon, the main window's timers and the power events. AddTrayIcon loads
 * both icons and registers the normal one; the blink timer then alternates the two until
 * CmdAlertOff. OnTimer looks the expired id up in TimerTable and runs its function, and
 * OnPowerBroadcast does a similar lookup in PowerTable. Refreshes go out through SendCommand, so
 * the command is handled before the caller continues. AddTrayIcon has to come before any icon
 * change, because NIM_MODIFY needs a registered icon.
 */
#include "window/tray.h"

#include <shellapi.h>

#include "model/long_texts.h"
#include "platform/command_ids.h"
#include "platform/messages.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "window/commands.h"
#include "window/page_controls.h"

namespace {

constexpr int IconNormalId = 400;
constexpr int IconAlertId = 401;
constexpr char TrayTip[] = "Voxtally";
// The first form of the notification record, the one every shell version accepts.
constexpr DWORD TrayRecordSize = 88;
static_assert(TrayRecordSize == NOTIFYICONDATAA_V1_SIZE);

void OnBlink();
void OnRefresh();
void OnAutoHide();
void OnWelcome();
void OnFirstRefresh();

struct TimerEntry {
    int Id;
    const char* Name;
    UINT Period; // ms
    void (*OnExpiry)();
};
// Periods in milliseconds: 21600000 is six hours, 600000 ten minutes. SetTimer timers repeat, so
// the function of a one-time entry must stop its own timer.
constexpr TimerEntry TimerTable[] = {
    {timer::TimerBlink, "TimerBlink", 1000, OnBlink},
    {timer::TimerRefresh, "TimerRefresh", 21600000, OnRefresh},
    {timer::TimerAutoHide, "TimerAutoHide", 600000, OnAutoHide},
    {timer::TimerWelcome, "TimerWelcome", 500, OnWelcome},
    {timer::TimerFirstRefresh, "TimerFirstRefresh", 30000, OnFirstRefresh},
};

const TimerEntry* FindTimer(int id) {
    for (const TimerEntry& entry : TimerTable)
        if (entry.Id == id)
            return &entry;
    return nullptr;
}

void StopTimer(int id) {
    KillTimer(mainWindow.Window, static_cast<UINT_PTR>(id));
}

NOTIFYICONDATAA TrayRecord(HICON icon) {
    NOTIFYICONDATAA record{};
    record.cbSize = TrayRecordSize;
    record.hWnd = mainWindow.Window;
    record.uID = TrayIconId;
    record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    record.uCallbackMessage = TrayCallbackMessage;
    record.hIcon = icon;
    CopyText(record.szTip, TrayTip);
    return record;
}

void ShowTrayIcon(HICON icon) {
    NOTIFYICONDATAA record = TrayRecord(icon);
    Shell_NotifyIconA(NIM_MODIFY, &record);
}

void HideMainWindow() {
    ShowWindow(mainWindow.Window, SW_HIDE);
    mainWindow.WindowHidden = 1;
}

int CommentsLength() {
    HWND comments = PageControl(control::CommentsBox);
    return comments ? GetWindowTextLengthA(comments) : 0;
}

// From phase 0 the first tick gives 1 and shows the alert icon; the next gives 0 and the normal
// one.
void OnBlink() {
    tray.BlinkPhase = tray.BlinkPhase == 0 ? 1 : 0;
    ShowTrayIcon(tray.BlinkPhase ? tray.IconAlert.get() : tray.IconNormal.get());
}

void OnRefresh() {
    // Set before the command is sent, since SendCommand returns only after the command was
    // handled.
    tray.AutoRefresh = 1;
    SendCommand(command::CmdRefreshMenu);
}

// The user is still typing in the comments while the length changes; otherwise nothing happened
// for ten minutes.
void OnAutoHide() {
    // On the action page, with a mark of 120 and a length now of 150, the wait restarts and 150 is
    // stored; if it is still 150 at the next expiry, the window hides. Edits that keep the length
    // count as idle.
    if (CommentsLength() != tray.CommentsLengthMark)
        RestartAutoHide();
    else
        HideMainWindow();
}

void OnWelcome() {
    // Stopped first: a message loop run by the messages below could otherwise deliver this 500 ms
    // timer again and open them twice.
    StopTimer(timer::TimerWelcome);
    SetForegroundWindow(mainWindow.Window);
    ShowMessage(WelcomeText);
    ShowMessage(EnterContactsText);
}

// Runs as a refresh the user asked for: AutoRefresh stays as it is.
void OnFirstRefresh() {
    StopTimer(timer::TimerFirstRefresh);
    SendCommand(command::CmdRefreshMenu);
}

struct PowerEntry {
    WPARAM Event;
    int NewState;
    bool Refresh;
};
// One wake-up can bring both PBT_APMRESUMEAUTOMATIC and PBT_APMRESUMESUSPEND, so the refresh
// command can be sent twice.
constexpr PowerEntry PowerTable[] = {
    {PBT_APMSUSPEND, PowerSuspended, false},
    {PBT_APMRESUMEAUTOMATIC, PowerResumed, true},
    {PBT_APMRESUMECRITICAL, PowerResumed, true},
    {PBT_APMRESUMESUSPEND, PowerResumed, true},
};

} // namespace

// An id missing from the table starts nothing; a timer already running is replaced by SetTimer, so
// its period counts from now.
void StartTimer(int id) {
    if (const TimerEntry* entry = FindTimer(id))
        SetTimer(mainWindow.Window, static_cast<UINT_PTR>(id), entry->Period, nullptr);
}

namespace {
// Not shared (unlike LoadIcon's), so the owner may destroy it.
HICON LoadOwnIcon(int id) {
    return static_cast<HICON>(
        LoadImageA(mainWindow.Instance, MAKEINTRESOURCEA(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}
} // namespace

void AddTrayIcon() {
    tray.IconNormal.reset(LoadOwnIcon(IconNormalId));
    tray.IconAlert.reset(LoadOwnIcon(IconAlertId));
    NOTIFYICONDATAA record = TrayRecord(tray.IconNormal.get());
    Shell_NotifyIconA(NIM_ADD, &record);
}

void RemoveTrayIcon() {
    NOTIFYICONDATAA record{};
    record.cbSize = TrayRecordSize;
    record.hWnd = mainWindow.Window;
    record.uID = TrayIconId;
    Shell_NotifyIconA(NIM_DELETE, &record);
    tray.IconNormal.reset();
    tray.IconAlert.reset();
}

void RestartAutoHide() {
    StopTimer(timer::TimerAutoHide);
    StartTimer(timer::TimerAutoHide);
    if (pages.PageMode == PageAction)
        tray.CommentsLengthMark = CommentsLength();
}

void CmdHide(int /*command*/) {
    SendCommand(command::CmdAlertOff);
    HideMainWindow();
}

void CmdAlertOn(int /*command*/) {
    StartTimer(timer::TimerBlink);
}

void CmdAlertOff(int /*command*/) {
    StopTimer(timer::TimerBlink);
    // Back to phase 0, so that the next alert begins with the alert icon.
    tray.BlinkPhase = 0;
    ShowTrayIcon(tray.IconNormal.get());
}

// The shell passes the icon's id in wParam and the mouse message in lParam; only a left button
// press brings the window back.
LRESULT OnTrayCallback(HWND window, WPARAM wParam, LPARAM lParam) {
    if (wParam != TrayIconId || lParam != WM_LBUTTONDOWN)
        return 0;
    RestartAutoHide();
    SetForegroundWindow(window);
    ShowWindow(window, SW_SHOWNORMAL);
    // A window dragged elsewhere comes back to its start position.
    SetWindowPos(window, HWND_TOP, mainWindow.WindowLeft, mainWindow.WindowTop, 618, 448,
                 SWP_SHOWWINDOW);
    mainWindow.WindowHidden = 0;
    SendCommand(command::CmdAlertOff);
    return 0;
}

LRESULT OnTimer(HWND, WPARAM wParam, LPARAM) {
    if (const TimerEntry* entry = FindTimer(static_cast<int>(wParam)))
        entry->OnExpiry();
    return 0;
}

// Always TRUE: suspend requests are granted.
LRESULT OnPowerBroadcast(HWND, WPARAM wParam, LPARAM) {
    for (const PowerEntry& entry : PowerTable) {
        if (entry.Event != wParam)
            continue;
        tray.PowerState = entry.NewState;
        if (entry.Refresh) {
            tray.AutoRefresh = 1;
            SendCommand(command::CmdRefreshMenu);
        }
    }
    return TRUE;
}
