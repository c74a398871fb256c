/*
 * Records message boxes and presses a button on them, so that a modal box does not hold up a test.
 * For the test's own thread a CBT hook reports each activated dialog to the watcher; for another
 * process AnswerProcessMessageBox polls the top-level windows. Both paths use Read and
 * PressDefault.
 */
#include "support/message_boxes.h"

namespace {
// The hook procedure receives no context argument and finds its watcher here. Only one watcher may
// be alive at a time, because a second would replace the pointer and either destructor clears it.
MessageBoxWatcher* current = nullptr;

std::string TextOf(HWND window) {
    char text[4096] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

bool IsDialog(HWND window) {
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    return strcmp(className, "#32770") == 0;
}

SeenMessageBox Read(HWND dialog) {
    // A message box's text is the static control with id 0xFFFF.
    return {TextOf(dialog), TextOf(GetDlgItem(dialog, 0xFFFF))};
}

void PressDefault(HWND dialog) {
    HWND ok = GetDlgItem(dialog, IDOK);
    // Posted, not sent: inside the hook the box is still being activated, and the command waits in
    // the queue until the box's own message loop takes it.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(ok ? IDOK : IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(ok));
}
} // namespace

MessageBoxWatcher::MessageBoxWatcher() {
    current = this;
    hook_ = SetWindowsHookExA(WH_CBT, Hook, nullptr, GetCurrentThreadId());
}

MessageBoxWatcher::~MessageBoxWatcher() {
    UnhookWindowsHookEx(hook_);
    current = nullptr;
}

LRESULT CALLBACK MessageBoxWatcher::Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && current) {
        HWND window = reinterpret_cast<HWND>(wParam);
        // Activation is reported for ordinary windows and other dialogs too; the text control
        // tells a message box from them.
        if (IsDialog(window) && GetDlgItem(window, 0xFFFF)) {
            current->boxes_.push_back(Read(window));
            PressDefault(window);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<std::string> MessageBoxWatcher::Texts() const {
    std::vector<std::string> texts;
    for (const SeenMessageBox& box : boxes_)
        texts.push_back(box.Text);
    return texts;
}

std::string MessageBoxWatcher::LastText() const {
    return boxes_.empty() ? std::string() : boxes_.back().Text;
}

namespace {
struct Search {
    DWORD ProcessId;
    HWND Found;
};
BOOL CALLBACK FindDialog(HWND window, LPARAM lParam) {
    Search* search = reinterpret_cast<Search*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->ProcessId && IsDialog(window) && IsWindowVisible(window)) {
        // FALSE ends the enumeration, so the first match stays in Found.
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}
} // namespace

bool AnswerProcessMessageBox(DWORD processId, DWORD timeoutMs, SeenMessageBox* seen) {
    // The loop body runs before the time is checked, so even a timeout of 0 looks once.
    DWORD start = GetTickCount();
    do {
        Search search{processId, nullptr};
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
        if (search.Found) {
            if (seen)
                *seen = Read(search.Found);
            PressDefault(search.Found);
            return true;
        }
        Sleep(50);
    } while (GetTickCount() - start < timeoutMs);
    return false;
}
