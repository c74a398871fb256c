/*
 * Both functions go through one ShellExecuteA call, whose result is not passed back, so callers
 * cannot tell whether the launch succeeded.
 */
#include "window/shell_open.h"

#include <windows.h>
#include <shellapi.h>

#include "state/program_state.h"

namespace {
void ShellOpen(HWND owner, const char* target) {
    ShellExecuteA(owner, "open", target, nullptr, nullptr, SW_SHOWNORMAL);
}
} // namespace

void OpenAddress(const char* address) {
    ShellOpen(mainWindow.Window, address);
}

void StartProgram(const char* path) {
    ShellOpen(nullptr, path);
}
