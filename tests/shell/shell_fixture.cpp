/*
 * Prepares the registry for a start-up, opens the main window inside the test process and reads
 * back what it shows. The registry has to be written before Open(), because the window takes its
 * start-up state from there. Everything else works on the global mainWindow and so needs a window
 * that is already open. Two of the queries, for timers and for the tray icon, work by trying to
 * change the thing and looking at whether Windows agreed.
 */
#include "shell_fixture.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <ostream>

#include "shell/main_window.h"
#include "state/program_state.h"
#include "window/commands.h"
#include "support/window_driver.h"

namespace {
// Creates the key if it is missing and opens it otherwise. A failed ASSERT returns from this
// helper only, so the caller carries on.
void SetUserString(const std::string& path, const char* name, const char* text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(strlen(text)));
    RegCloseKey(key);
}
} // namespace

void RecordActivist(const char* email, const char* state, const char* zip5) {
    const std::string activists = "Software\\Narvel\\Voxtally\\activists";
    SetUserString(activists, "last", email);
    std::string record = activists + "\\" + email;
    SetUserString(record, "email", email);
    SetUserString(record, "state", state);
    if (zip5)
        SetUserString(record, "zip5", zip5);
}

// KillTimer succeeds only for an existing timer, so a second call for the same id returns false
// unless it was started again.
bool TimerWasRunning(int id) {
    return KillTimer(mainWindow.Window, static_cast<UINT_PTR>(id)) != FALSE;
}

// NIM_MODIFY fails when the window has no icon with that id. On success the icon's tip has been
// set to the text below.
bool TrayIconPresent(unsigned id) {
    NOTIFYICONDATAA record{};
    record.cbSize = NOTIFYICONDATAA_V1_SIZE;
    record.hWnd = mainWindow.Window;
    record.uID = id;
    record.uFlags = NIF_TIP;
    strcpy(record.szTip, "Voxtally");
    return Shell_NotifyIconA(NIM_MODIFY, &record) != FALSE;
}

// Window class names ignore case in Windows, so "edit" equals "Edit"; the text must match exactly.
bool ControlInfo::operator==(const ControlInfo& other) const {
    return Id == other.Id && _stricmp(Class.c_str(), other.Class.c_str()) == 0 &&
           Text == other.Text && EqualRect(&Rect, &other.Rect);
}

std::ostream& operator<<(std::ostream& out, const ControlInfo& control) {
    return out << "{" << control.Id << ", " << control.Class << ", \"" << control.Text.substr(0, 40)
               << "\", (" << control.Rect.left << ", " << control.Rect.top << ") "
               << control.Rect.right - control.Rect.left << "x"
               << control.Rect.bottom - control.Rect.top << "}";
}

std::vector<ControlInfo> ChildControls() {
    std::vector<ControlInfo> controls;
    for (HWND child = GetWindow(mainWindow.Window, GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT))
        controls.push_back(
            {GetDlgCtrlID(child), ClassOf(child), WindowText(child), ClientRectOf(child)});
    // The sort is not stable, so children that share an id come in no fixed order.
    std::sort(controls.begin(), controls.end(),
              [](const ControlInfo& a, const ControlInfo& b) { return a.Id < b.Id; });
    return controls;
}

HWND MakeChildEdit(int id, const char* text) {
    return CreateWindowExA(WS_EX_CLIENTEDGE, "edit", text,
                           WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, 23, 123, 550, 100,
                           mainWindow.Window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleA(nullptr), nullptr);
}

HWND ShellTest::Open() {
    window = OpenMainWindow(GetModuleHandleA(nullptr));
    return window;
}

void ShellTest::ShowPage(int mode, int infoKind) {
    // The command carries no page, so the state must be set before it is sent.
    pages.PageMode = mode;
    pages.InfoKind = infoKind;
    SendCommand(7);
}
