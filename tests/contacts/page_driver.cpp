/*
 * Acts on the main window's controls by sending them messages on the calling thread, and reads and
 * writes registry values and files directly. A sent message returns only when its handler has
 * finished, so a button that opens a modal dialog blocks the test until that dialog closes. File
 * dialogs are therefore answered by a timer set beforehand, which runs inside the dialog's own
 * message loop and takes its instructions from one shared record.
 */
#include "contacts/page_driver.h"

#include <commdlg.h>

#include <vector>

#include "platform/command_ids.h"
#include "shell/main_window.h"
#include "state/program_state.h"
#include "support/window_driver.h"

namespace {
constexpr char Activists[] = "Software\\Narvel\\Voxtally\\activists";
} // namespace

HWND OpenShownMainWindow() {
    HWND window = OpenMainWindow(GetModuleHandleA(nullptr));
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    return window;
}

std::optional<std::string> UserValue(const std::string& path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    char data[1024] = {};
    // One byte is kept back, so at most 1023 bytes fit; a longer value makes the query fail and
    // reads as nullopt, just like a missing one.
    DWORD size = sizeof data - 1, type = 0;
    LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return std::nullopt;
    // Values are written without their terminator; the ANSI read may count one in.
    while (size > 0 && data[size - 1] == '\0')
        --size;
    // "NY" stored with a terminator arrives as 3 bytes and is cut to 2; an empty value gives an
    // empty string, not nullopt.
    return std::string(data, size);
}

void SetUserValue(const std::string& path, const char* name, const std::string& text) {
    HKEY key = nullptr;
    // Opens the key if it exists and otherwise creates it with any missing parents, so a record
    // can be seeded before its parent key exists.
    RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                   static_cast<DWORD>(text.size()));
    RegCloseKey(key);
}

bool UserKeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::string RecordKey(const std::string& address) {
    return std::string(Activists) + "\\" + address;
}

std::string SubsKey(const std::string& address) {
    return RecordKey(address) + "\\subs";
}

void SeedRecord(const std::string& address, const char* zip5, bool current) {
    std::string key = RecordKey(address);
    SetUserValue(key, "hon", "4");
    SetUserValue(key, "first", "First of " + address);
    SetUserValue(key, "last", "Last");
    SetUserValue(key, "addr", "1 Main St");
    SetUserValue(key, "apt", "");
    SetUserValue(key, "city", "Springfield");
    SetUserValue(key, "state", "NY");
    SetUserValue(key, "zip5", zip5);
    SetUserValue(key, "phone", "555-0100");
    // In the parent key "last" holds an address, unlike the "last" inside a record. After several
    // current seeds the latest wins; with current false an earlier choice stays.
    if (current)
        SetUserValue(Activists, "last", address);
}

void TypeInto(int id, const std::string& text) {
    HWND edit = Child(id);
    SetFocus(edit);
    // WM_CLEAR deletes only the selection, so everything is selected first; otherwise the typed
    // text would join the old.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, WM_CLEAR, 0, 0);
    TypeChars(edit, text.c_str());
}

void PressTab(int id, bool backward) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // A sent WM_KEYDOWN does not change the thread's key state, so Shift is set by hand (0x80
    // marks a key as down) and released afterwards, or later keys would still count as shifted.
    keys[VK_SHIFT] = backward ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageA(Child(id), WM_KEYDOWN, VK_TAB, 0x000F0001);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

void PressButton(int id) {
    SendMessageA(Child(id), BM_CLICK, 0, 0);
}

void ClickListEntry(int index) {
    HWND list = Child(control::ActivistList);
    RECT item{};
    int x = 10, y = 0;
    if (SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&item)) != LB_ERR) {
        // The middle of the entry: top 16 and bottom 32 give y = 24. An index past the end yields
        // LB_ERR and the click lands 2 pixels above the list's lower edge instead.
        y = (item.top + item.bottom) / 2;
    } else {
        RECT client{};
        GetClientRect(list, &client);
        y = client.bottom - 2;
    }
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

std::string ListEntryText(int index) {
    // LB_GETTEXT is not told the buffer's size, so entries must stay below 256 bytes. An invalid
    // index leaves the text empty.
    char text[256] = {};
    SendMessageA(Child(control::ActivistList), LB_GETTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text));
    return text;
}

int ListCount() {
    return static_cast<int>(SendMessageA(Child(control::ActivistList), LB_GETCOUNT, 0, 0));
}

int ListSelection() {
    // -1 (LB_ERR) when nothing is selected.
    return static_cast<int>(SendMessageA(Child(control::ActivistList), LB_GETCURSEL, 0, 0));
}

int FocusedId() {
    HWND focus = GetFocus();
    return focus && GetParent(focus) == mainWindow.Window ? GetDlgCtrlID(focus) : 0;
}

namespace {
// What the timer needs for one dialog. Seen is not owned and must stay valid until the dialog has
// been answered.
struct DialogAnswer {
    std::string Name;
    std::string* Seen;
    bool Cancel;
    bool Answered;
    UINT_PTR Timer;
};
DialogAnswer answer;

// The file dialog's name field: the explorer dialog's combo box, or the older edit.
HWND NameField(HWND dialog) {
    if (HWND combo = GetDlgItem(dialog, 0x47C)) // cmb13
        return combo;
    return GetDlgItem(dialog, 0x480); // edt1
}

BOOL CALLBACK FindFileDialog(HWND window, LPARAM found) {
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    // Message boxes share the class "#32770", so the name field is what tells a file dialog from
    // them.
    if (strcmp(name, "#32770") == 0 && IsWindowVisible(window) && NameField(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK AnswerTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (answer.Answered)
        return;
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindFileDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog)
        return;
    // Set before any button is pressed: the click may run another message loop, and a timer
    // message already queued survives KillTimer. Either could bring a second call, which the check
    // at the top then ends.
    answer.Answered = true;
    KillTimer(nullptr, answer.Timer);
    HWND field = NameField(dialog);
    char proposed[1024] = {};
    GetWindowTextA(field, proposed, sizeof proposed);
    if (answer.Seen)
        *answer.Seen = proposed;
    if (answer.Cancel) {
        SendMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        return;
    }
    // An empty name leaves the dialog's own proposal in place, and OK accepts that.
    if (!answer.Name.empty())
        SetWindowTextA(field, answer.Name.c_str());
    SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}
} // namespace

void AnswerFileDialog(const std::string& name, std::string* seen, bool cancel) {
    answer.Name = name;
    answer.Seen = seen;
    answer.Cancel = cancel;
    answer.Answered = false;
    // With no window given, the system picks the timer's id, which KillTimer needs later. It fires
    // about every 200 ms until a dialog is found.
    answer.Timer = SetTimer(nullptr, 0, 200, AnswerTimer);
}

bool FileDialogAnswered() {
    return answer.Answered;
}

std::string ReadFileText(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    // Also reached when the file is still open for writing elsewhere, since only read sharing is
    // allowed; an existing empty file gives "" instead.
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string text;
    char piece[4096];
    DWORD read = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop.
    while (ReadFile(file, piece, sizeof piece, &read, nullptr) && read > 0)
        text.append(piece, read);
    CloseHandle(file);
    return text;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    // CREATE_ALWAYS empties an existing file, so no old bytes remain after shorter new content.
    // The folder must already exist.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}
