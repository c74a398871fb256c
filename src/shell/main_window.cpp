#include "shell/main_window.h"

#include "contacts/super_edit.h"
#include "model/activist.h"
#include "platform/command_ids.h"
#include "platform/handle_owners.h"
#include "platform/registry.h"
#include "platform/socket_api.h"
#include "exchange/exchange_engine.h"
#include "shell/dispatch.h"
#include "state/program_state.h"
#include "window/commands.h"
#include "window/keyboard_cycle.h"
#include "window/menu_items.h"
#include "window/tray.h"

namespace {

constexpr int WindowWidth = 618;
constexpr int WindowHeight = 448;
constexpr int InstallWindowHeight = 428;
constexpr int InstallWindowDrop = 20; // the installation window sits this much lower
constexpr int HomeSiteItem = 9;       // "Go To &Home Site Index Page" in the actions popup
constexpr UINT DefaultItemState = MFS_DEFAULT;

// The menu bar's zone, relative to the window's top-left corner, that drags the window.
constexpr int DragZoneLeft = 118;
constexpr int DragZoneRight = 330;
constexpr int DragZoneBottom = 18;
// Windows uses the low four bits of an SC_ command itself; HTCAPTION there starts a move with the
// mouse, as if a title bar had been pressed.
constexpr WPARAM MoveByCaption = SC_MOVE | HTCAPTION; // 0xF012

// The member pointer lets one table drive both the creation in CreateFonts and the release in
// OnDestroy, so a font added to the table is covered by both.
struct FontSpec {
    FontOwner MainWindowState::*Font;
    int Height, Width, Weight;
};
// Created in this order; every attribute not listed is zero.
constexpr FontSpec FontTable[] = {
    {&MainWindowState::FontHeading, 18, 8, 700}, {&MainWindowState::FontBody, 15, 6, 500},
    {&MainWindowState::FontLabel, 15, 6, 500},   {&MainWindowState::FontBanner, 12, 5, 400},
    {&MainWindowState::FontTerms, 12, 5, 500},
};
constexpr char FontFace[] = "verdana";
constexpr DWORD FontQuality = 1;

struct BitmapSpec {
    BitmapOwner MainWindowState::*Bitmap;
    int ResourceId;
};
constexpr BitmapSpec BitmapTable[] = {
    {&MainWindowState::FrameLeft, 1000},
    {&MainWindowState::FrameTop, 1001},
    {&MainWindowState::FrameRight, 1002},
    {&MainWindowState::FrameBottom, 1003},
};

// Pairs of description and pattern, ended by an empty pair.
constexpr char FileDialogFilter[] = "Text Files\0*.txt\0CSV files\0*.csv*\0";
constexpr DWORD FileDialogRecordSize = 76; // the record as Windows 95 and NT 4 know it
constexpr DWORD FileDialogOptions =
    OFN_EXPLORER | OFN_LONGNAMES | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;

// Windows 95 reports version 4.0 and Windows 98 reports 4.10 on the same platform id, so the minor
// version tells them apart. A failed query counts as not Windows 95.
bool DetectWindows95() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version))
        return false;
    return version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && version.dwMajorVersion == 4 &&
           version.dwMinorVersion < 10;
}

// The current activist named by "last", and the first page: the action page only when the
// record has its ZIP code, the contact setup page otherwise.
void ReadStartingActivist() {
    Activist& activist = contacts.CurrentActivist;
    // Set before the first read, so that the early return below leaves the contact setup page
    // chosen.
    pages.PageMode = PageContacts;
    if (ReadUserValue(ActivistsKeyPath, nullptr, "last", activist.email) != 0)
        return;
    // A remembered activist ends the first-run state: the window may then start hidden, and
    // OnCreate refreshes the menu instead of starting the welcome timer.
    mainWindow.FirstRunStage = 0;
    ReadUserValue(RecordPrefix, activist.email, "state", activist.state);
    if (ReadUserValue(RecordPrefix, activist.email, "zip5", activist.zip5) == 0)
        pages.PageMode = PageAction;
}

void RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = mainWindow.BackgroundBrush.get();
    // Without a class menu GetMenu returns null for the installation window, which is why OnCreate
    // checks the menu before asking for its popup.
    windowClass.lpszMenuName = startup.InstallMode ? nullptr : "FirstMenu";
    windowClass.lpszClassName = MainWindowClass;
    RegisterClassExA(&windowClass);
}

HWND CreateMainWindow(HINSTANCE instance) {
    // Roughly centres the window, a little above the middle. On a 1024 by 768 screen this gives
    // left 512 - 308 = 204 and top 384 - 235 = 149; the installation window's top becomes 169.
    mainWindow.WindowLeft = GetSystemMetrics(SM_CXSCREEN) / 2 - 308;
    mainWindow.WindowTop = GetSystemMetrics(SM_CYSCREEN) / 2 - 235;
    bool install = startup.InstallMode != 0;
    // The style lacks WS_VISIBLE, so the window stays hidden until ApplyStartingShowState. The
    // installation window's different title also matters: StopRunningCopy searches by class and
    // MainWindowTitle, and so does not find an installation window.
    return CreateWindowExA(
        WS_EX_TOOLWINDOW, MainWindowClass, install ? InstallWindowTitle : MainWindowTitle,
        WS_POPUP | WS_BORDER, mainWindow.WindowLeft,
        mainWindow.WindowTop + (install ? InstallWindowDrop : 0), WindowWidth,
        install ? InstallWindowHeight : WindowHeight, nullptr, nullptr, instance, nullptr);
}

// Shown on a first run, after an upgrade and in install mode; otherwise the program starts in
// the tray.
void ApplyStartingShowState(HWND window) {
    bool shown =
        mainWindow.FirstRunStage == 1 || startup.JustUpgraded == 1 || startup.InstallMode != 0;
    ShowWindow(window, shown ? SW_SHOWNORMAL : SW_HIDE);
    // CmdShowPage reads this flag to decide about the tray alert. The call made from OnCreate
    // comes earlier and still sees the initial value.
    mainWindow.WindowHidden = shown ? 0 : 1;
    UpdateWindow(window);
}

// A positive height is the height of the character cell, internal leading included, not of the
// letters alone.
void CreateFonts() {
    for (const FontSpec& font : FontTable)
        (mainWindow.*font.Font)
            .reset(CreateFontA(font.Height, font.Width, 0, 0, font.Weight, 0, 0, 0, 0, 0, 0,
                               FontQuality, 0, FontFace));
}

// A bitmap that fails to load leaves a null handle, and PaintFrame then skips that piece of the
// frame.
void LoadFrameBitmaps(HINSTANCE instance) {
    for (const BitmapSpec& bitmap : BitmapTable)
        (mainWindow.*bitmap.Bitmap)
            .reset(LoadBitmapA(instance, MAKEINTRESOURCEA(bitmap.ResourceId)));
}

void FillFileDialogTemplate(HWND window) {
    OPENFILENAMEA& dialog = mainWindow.FileDialogTemplate;
    dialog = OPENFILENAMEA{};
    dialog.lStructSize = FileDialogRecordSize;
    dialog.hwndOwner = window;
    dialog.hInstance = mainWindow.Instance;
    dialog.lpstrFilter = FileDialogFilter;
    // The dialog writes the chosen path straight into mainWindow.FileName, and text already there
    // is offered as the initial name.
    dialog.lpstrFile = mainWindow.FileName;
    dialog.nMaxFile = sizeof mainWindow.FileName;
    dialog.Flags = FileDialogOptions;
}

} // namespace

// A handler's result is final. One that still needs the default processing must call
// DefWindowProcA itself, as OnSetFocus and OnNcLButtonDown do.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (const MessageEntry* entry = FindMessage(message))
        return entry->Handler(window, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

void UpdateBackgroundBrush() {
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Averages each channel with 255, rounding down: a face value of 192 becomes (255 + 192) / 2 =
    // 223.
    COLORREF lightened =
        RGB((255 + GetRValue(face)) / 2, (255 + GetGValue(face)) / 2, (255 + GetBValue(face)) / 2);
    // The colour alone is not enough to skip the work: on the first call there is no brush yet,
    // whatever BackgroundColor holds.
    if (mainWindow.BackgroundBrush && lightened == mainWindow.BackgroundColor)
        return;
    mainWindow.BackgroundColor = lightened;
    HBRUSH brush = CreateSolidBrush(lightened);
    // The class keeps the brush handle too; it must never name a deleted brush.
    if (mainWindow.Window)
        SetClassLongPtrA(mainWindow.Window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush));
    mainWindow.BackgroundBrush.reset(brush);
}

HWND OpenMainWindow(HINSTANCE instance) {
    mainWindow.Instance = instance;
    mainWindow.IsWindows95 = DetectWindows95() ? 1 : 0;
    // Must come before CreateMainWindow, because OnCreate shows the page and acts on the first-run
    // stage that are set here.
    ReadStartingActivist();
    UpdateBackgroundBrush();
    RegisterMainWindowClass(instance);
    HWND window = CreateMainWindow(instance); // runs OnCreate
    if (!window)
        return nullptr;
    ApplyStartingShowState(window);
    mainWindow.Menu = GetMenu(window);
    mainWindow.ActionsPopup = GetSubMenu(mainWindow.Menu, 0);
    SetActionMenuItem(HomeSiteItem, nullptr, DefaultItemState);
    return window;
}

int RunMainWindow(HINSTANCE instance, int /*showCommand*/) {
    // Without a window nothing could ever end the loop, and an installed run would keep its
    // mutex, refusing every later start.
    if (!OpenMainWindow(instance))
        return 0;
    MSG message{};
    // GetMessageA returns 0 for the quit message and -1 on an error, so the comparison ends the
    // loop on both.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

LRESULT OnCreate(HWND window, WPARAM, LPARAM) {
    // Commands sent from here already reach the window and its menu.
    mainWindow.Window = window;
    mainWindow.Menu = GetMenu(window);
    mainWindow.ActionsPopup = mainWindow.Menu ? GetSubMenu(mainWindow.Menu, 0) : nullptr;

    RegisterSuperEditClass(mainWindow.Instance);
    CreateFonts();
    LoadFrameBitmaps(mainWindow.Instance);
    FillFileDialogTemplate(window);
    StartTimer(timer::TimerRefresh);
    StartTimer(timer::TimerAutoHide);
    tray.CommentsLengthMark = 0;

    // Replaces the page chosen by ReadStartingActivist and returns early, so an installation run
    // gets no tray icon, feed refresh or welcome timer.
    if (startup.InstallMode) {
        pages.PageMode = PageInstall;
        SendCommand(command::CmdInstallPage);
        return 0;
    }
    AddTrayIcon();
    SendCommand(command::CmdShowPage);
    if (mainWindow.FirstRunStage == 0) {
        // CleanUpPreviousFile clears this flag after it has already waited a second; if the flag
        // is set, the first refresh is left to a timer.
        if (startup.DelayFirstRefresh == 0)
            SendCommand(command::CmdRefreshMenu);
        else
            StartTimer(timer::TimerFirstRefresh);
    } else {
        StartTimer(timer::TimerWelcome);
    }
    return 0;
}

// StopRunningCopy sends WM_DESTROY from another process while this window still exists, so the
// handler has to do the whole clean-up and end the loop itself.
LRESULT OnDestroy(HWND window, WPARAM, LPARAM) {
    CloseExchangeSocket();
    notes.FriendsList.Release();
    exchange.RequestBuffer.Release();
    exchange.ResponseBuffer.Release();
    if (const SocketApi* sockets = SocketsIfLoaded())
        sockets->Cleanup();
    for (int id : {timer::TimerBlink, timer::TimerAutoHide, timer::TimerRefresh})
        KillTimer(window, static_cast<UINT_PTR>(id));
    RemoveTrayIcon();
    for (const FontSpec& font : FontTable)
        (mainWindow.*font.Font).reset();
    mainWindow.BackgroundBrush.reset();
    for (const BitmapSpec& bitmap : BitmapTable)
        (mainWindow.*bitmap.Bitmap).reset();
    PostQuitMessage(0);
    return 0;
}

// A page of buttons passes the focus on to its first button, where the keyboard starts.
LRESULT OnSetFocus(HWND window, WPARAM wParam, LPARAM lParam) {
    DrawMenuBar(window);
    LRESULT result = DefWindowProcA(window, WM_SETFOCUS, wParam, lParam);
    if (pages.PageMode == PageInfo || pages.PageMode == PageInstall)
        if (HWND first = FirstInFocusOrder(window))
            SetFocus(first);
    return result;
}

// The brush is brought up to date first, so a changed system colour shows at the next erase.
// Returning 1 tells Windows that the background is done.
LRESULT OnEraseBackground(HWND window, WPARAM wParam, LPARAM) {
    UpdateBackgroundBrush();
    RECT client{};
    GetClientRect(window, &client);
    FillRect(reinterpret_cast<HDC>(wParam), &client, mainWindow.BackgroundBrush.get());
    return 1;
}

LRESULT OnNcLButtonDown(HWND window, WPARAM wParam, LPARAM lParam) {
    RECT frame{};
    GetWindowRect(window, &frame);
    ReleaseCapture();
    // A click on a menu title opens the menu here and returns once it closes.
    DefWindowProcA(window, WM_NCLBUTTONDOWN, wParam, lParam);
    int x = LOWORD(lParam), y = HIWORD(lParam);
    // The click position and the window rectangle are both in screen coordinates. With the window
    // at left 200 and top 100, the zone covers x from 318 to 530 and y from 100 to 118. The window
    // has no title bar, so this strip of the menu bar serves as one.
    if (x >= frame.left + DragZoneLeft && x <= frame.left + DragZoneRight && y >= frame.top &&
        y <= frame.top + DragZoneBottom)
        SendMessageA(window, WM_SYSCOMMAND, MoveByCaption, 0);
    return 0;
}

// Windows paints the control's background with the returned brush but does not take it over;
// mainWindow stays its owner. The transparent mode lets that brush show behind the letters.
LRESULT OnCtlColorStatic(HWND, WPARAM wParam, LPARAM) {
    UpdateBackgroundBrush();
    SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return reinterpret_cast<LRESULT>(mainWindow.BackgroundBrush.get());
}
