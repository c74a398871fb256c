/*
 * Polls and messages another process's windows, so a test can start a program, find its windows,
 * work its controls and read its message boxes. WaitUntil is the base of the waiting helpers, and
 * most input goes out as sent messages that return once handled or timed out. A BoxAnswerer runs
 * beside this on its own thread, because a click that opens a box does not return until the box is
 * answered. Its thread and the test share the list of seen boxes under a mutex.
 */
#include "e2e/program_driver.h"

#include <cstdlib>
#include <cstring>

#include "platform/handle_owners.h"
#include "support/unix_files.h"
#include "support/window_driver.h"

namespace {
constexpr char MainClass[] = "SimpleWinClass";
constexpr DWORD HandlingTimeoutMs = 60000;

// "#32770" is the system's dialog class, so any visible dialog of that class passes. If the class
// name can't be read, name stays empty and the window doesn't match.
bool IsMessageBox(HWND window) {
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    return strcmp(name, "#32770") == 0 && IsWindowVisible(window);
}

struct BoxSearch {
    DWORD Self;
    HWND Found;
};
BOOL CALLBACK FindOtherProcessBox(HWND window, LPARAM lParam) {
    BoxSearch* search = reinterpret_cast<BoxSearch*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->Self && IsMessageBox(window)) {
        // Returning FALSE ends the enumeration at the first match and makes EnumWindows itself
        // return FALSE, so callers look at Found, which stays null when nothing matched.
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}
} // namespace

std::string ProgramUnderTest() {
    return WindowsPathOf(VOX_E2E_PROGRAM);
}

std::string UpgradeProgram() {
    return WindowsPathOf(VOX_E2E_UPGRADE_PROGRAM);
}

std::string TestAuthorityCertificate() {
    return WindowsPathOf(VOX_E2E_AUTHORITY);
}

std::string UserDownloadsFolder() {
    const char* profile = getenv("USERPROFILE");
    std::string folder = std::string(profile ? profile : "C:\\users\\Public") + "\\Downloads";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

DWORD StartProgram(const std::string& path, const std::string& arguments) {
    // With no application name given, CreateProcessA takes the program from the command line; the
    // quotes keep a path with spaces in one piece.
    std::string commandLine = "\"" + path + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return 0;
    HandleOwner thread(process.hThread), owned(process.hProcess);
    return process.dwProcessId;
}

// Tests the condition before looking at the clock, so a timeout of 0 still checks it, and once
// more at the deadline. The unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0
// to 0x10 is 32 ms. Time spent inside done() can stretch the wait past timeoutMs.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= timeoutMs)
            return done();
        Sleep(50);
    }
    return true;
}

HWND WaitForMainWindow(const char* title, DWORD timeoutMs) {
    // The window once seen shown is the answer; it is not looked at again. The program suspends
    // its window's drawing while it builds a page (WM_SETREDRAW), which clears WS_VISIBLE for that
    // moment: a second look could fall into a feed's page being built and miss a shown window.
    HWND shown = nullptr;
    WaitUntil(
        [&] {
            HWND found = FindWindowA(MainClass, title);
            if (found && IsWindowVisible(found))
                shown = found;
            return shown != nullptr;
        },
        timeoutMs);
    return shown;
}

bool WaitForNoMainWindow(const char* title, DWORD timeoutMs) {
    return WaitUntil([&] { return FindWindowA(MainClass, title) == nullptr; }, timeoutMs);
}

DWORD ProcessOf(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

HWND WaitForControl(HWND window, int id, DWORD timeoutMs) {
    HWND control = nullptr;
    WaitUntil([&] { return (control = GetDlgItem(window, id)) != nullptr; }, timeoutMs);
    return control;
}

std::string TextOf(HWND window) {
    return WindowText(window);
}

void Type(HWND edit, const std::string& text) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2), SMTO_NORMAL,
                        HandlingTimeoutMs, &result);
    SendMessageTimeoutA(edit, WM_LBUTTONUP, 0, MAKELPARAM(2, 2), SMTO_NORMAL, HandlingTimeoutMs,
                        &result);
    // The system copies WM_SETTEXT's string into the other process, so a pointer into this one
    // works.
    SendMessageTimeoutA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL,
                        HandlingTimeoutMs, &result);
}

void Click(HWND button) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_NORMAL, HandlingTimeoutMs, &result);
}

void ClickControl(HWND window, int id) {
    Click(GetDlgItem(window, id));
}

bool IsChecked(HWND button) {
    return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// A click toggles a check box, so one already in the wanted state must be left alone.
void SetChecked(HWND button, bool checked) {
    if (IsChecked(button) != checked)
        Click(button);
}

// timeoutMs bounds each of the two waits, so the call may take about twice that. If the window is
// already gone, the final send fails and the result is false.
bool Settle(HWND window, DWORD timeoutMs) {
    DWORD process = ProcessOf(window);
    auto boxOpen = [process] {
        BoxSearch search{GetCurrentProcessId(), nullptr};
        EnumWindows(FindOtherProcessBox, reinterpret_cast<LPARAM>(&search));
        return search.Found && ProcessOf(search.Found) == process;
    };
    if (!WaitUntil([&] { return !boxOpen(); }, timeoutMs))
        return false;
    DWORD_PTR result = 0;
    // WM_NULL does nothing itself; its return shows that the window's thread is handling messages
    // again.
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

void SendProgramCommand(HWND window, int command) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, WM_COMMAND, static_cast<WPARAM>(command), 0, SMTO_NORMAL,
                        HandlingTimeoutMs, &result);
}

// thread_ is declared last, so the lock, list and stop flag exist before Run uses them.
BoxAnswerer::BoxAnswerer() : thread_([this] { Run(); }) {}

BoxAnswerer::~BoxAnswerer() {
    // Run looks at the flag once per round, so the join may wait for an answer in progress and the
    // closing wait of up to 5 seconds.
    stop_ = true;
    thread_.join();
}

void BoxAnswerer::Run() {
    while (!stop_) {
        BoxSearch search{GetCurrentProcessId(), nullptr};
        EnumWindows(FindOtherProcessBox, reinterpret_cast<LPARAM>(&search));
        if (!search.Found) {
            Sleep(50);
            continue;
        }
        SeenMessageBox seen;
        // The lock is taken after the answering, so Seen() is not held up meanwhile. An
        // unsuccessful answer records nothing, and a box still open is tried again in a later
        // round.
        if (AnswerProcessMessageBox(ProcessOf(search.Found), 1000, &seen)) {
            std::lock_guard<std::mutex> hold(lock_);
            seen_.push_back(seen);
        }
        // The box closes once its owner handles the press; do not read it twice.
        WaitUntil([&] { return !IsWindow(search.Found) || !IsWindowVisible(search.Found); }, 5000);
    }
}

std::vector<SeenMessageBox> BoxAnswerer::Seen() {
    std::lock_guard<std::mutex> hold(lock_);
    return seen_;
}

bool BoxAnswerer::SawBoxBeginning(const std::string& prefix) {
    for (const SeenMessageBox& box : Seen())
        if (box.Text.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

bool BoxAnswerer::WaitFor(const std::string& prefix, DWORD timeoutMs) {
    return WaitUntil([&] { return SawBoxBeginning(prefix); }, timeoutMs);
}

// Call this before the action whose box is awaited, or an earlier box with the same beginning
// satisfies WaitFor at once.
void BoxAnswerer::Forget() {
    std::lock_guard<std::mutex> hold(lock_);
    seen_.clear();
}

std::string BoxAnswerer::Report() {
    std::string report = "message boxes seen:";
    for (const SeenMessageBox& box : Seen())
        report += "\n  [" + box.Caption + "] " + box.Text;
    return report;
}

void Screenshot(HWND window, const char* name) {
    // The out folder may come as a Unix path; Wine names it on drive Z:.
    const char* folder = getenv("VOX_OUT_DIR");
    if (folder && folder[0] == '/') {
        std::string setting = "VOX_OUT_DIR=" + WindowsPathOf(folder);
        _putenv(setting.c_str());
    }
    // Let the program finish what it was asked, then repaint what a closed box covered.
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, HandlingTimeoutMs, &result);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    // Sent messages are handled ahead of WM_PAINT, so this reply alone does not prove the repaint
    // is done; the pause after it leaves time for that.
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, HandlingTimeoutMs, &result);
    Sleep(500);
    SaveWindowPng(window, name);
}
