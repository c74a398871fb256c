// The end-to-end tests' driver (program_driver.h) against a window of this process that behaves
// as the program's main window does: no program, server or port.
#include <gtest/gtest.h>

#include "e2e/program_driver.h"
#include "support/import_hook.h"

namespace {
constexpr char TestTitle[] = "Voxtally driver test";

// The window whose drawing is suspended the moment it is first seen shown, as the program's is
// when it builds a feed's page just then (BuildActionPage): WM_SETREDRAW FALSE clears WS_VISIBLE
// until drawing resumes.
HWND suspendedWhenSeen = nullptr;
ImportHook* visibleHook = nullptr;

BOOL WINAPI SuspendRedrawWhenSeen(HWND window) {
    BOOL visible = visibleHook->Original<BOOL(WINAPI*)(HWND)>()(window);
    if (visible && window == suspendedWhenSeen) {
        suspendedWhenSeen = nullptr;
        SendMessageA(window, WM_SETREDRAW, FALSE, 0);
    }
    return visible;
}

// A shown top-level window of the program's class with the test's title.
HWND OpenShownWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "SimpleWinClass";
    RegisterClassA(&windowClass);
    HWND window =
        CreateWindowExA(WS_EX_TOOLWINDOW, "SimpleWinClass", TestTitle, WS_POPUP | WS_BORDER, 0, 0,
                        200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    return window;
}
} // namespace

TEST(ProgramDriver, MainWindowSeenShownIsFoundThoughItsPageIsBuiltAtOnce) {
    HWND window = OpenShownWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(IsWindowVisible(window));
    ImportHook hook("user32.dll", "IsWindowVisible",
                    reinterpret_cast<void*>(SuspendRedrawWhenSeen));
    visibleHook = &hook;
    ASSERT_TRUE(hook.Installed());
    suspendedWhenSeen = window;

    HWND found = WaitForMainWindow(TestTitle, 2000);
    EXPECT_EQ(found, window);
    // The hook did suspend the drawing right after the window was seen shown.
    EXPECT_EQ(suspendedWhenSeen, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));

    SendMessageA(window, WM_SETREDRAW, TRUE, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    DestroyWindow(window);
}

TEST(ProgramDriver, MainWindowNeverShownIsNotFound) {
    HWND window = OpenShownWindow();
    ASSERT_TRUE(window);
    ShowWindow(window, SW_HIDE);
    EXPECT_EQ(WaitForMainWindow(TestTitle, 300), nullptr);
    DestroyWindow(window);
}
