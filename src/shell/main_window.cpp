#include "shell/main_window.h"

#include "shell/command_ids.h"
#include "shell/dispatch.h"
#include "startup/startup.h"

MainWindowState mainWindow;

LRESULT SendCommand(int number) {
    return SendMessageA(mainWindow.Window, WM_COMMAND, static_cast<WPARAM>(number), 0);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (const MessageEntry* entry = FindMessage(message))
        return entry->Handler(window, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

void UpdateBackgroundBrush() {}

HWND OpenMainWindow(HINSTANCE instance) {
    mainWindow.Instance = instance;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszMenuName = startup.InstallMode ? nullptr : "FirstMenu";
    windowClass.lpszClassName = MainWindowClass;
    RegisterClassExA(&windowClass);
    mainWindow.WindowLeft = GetSystemMetrics(SM_CXSCREEN) / 2 - 308;
    mainWindow.WindowTop = GetSystemMetrics(SM_CYSCREEN) / 2 - 235;
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, MainWindowClass, MainWindowTitle,
                                  WS_POPUP | WS_BORDER, mainWindow.WindowLeft, mainWindow.WindowTop,
                                  618, 448, nullptr, nullptr, instance, nullptr);
    mainWindow.Window = window;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return window;
}

int RunMainWindow(HINSTANCE instance, int /*showCommand*/) {
    OpenMainWindow(instance);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

LRESULT OnCreate(HWND window, WPARAM, LPARAM) {
    mainWindow.Window = window;
    return 0;
}
LRESULT OnDestroy(HWND, WPARAM, LPARAM) {
    PostQuitMessage(0);
    return 0;
}
LRESULT OnSetFocus(HWND window, WPARAM wParam, LPARAM lParam) {
    DrawMenuBar(window);
    return DefWindowProcA(window, WM_SETFOCUS, wParam, lParam);
}
LRESULT OnEraseBackground(HWND window, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, WM_ERASEBKGND, wParam, lParam);
}
LRESULT OnNcLButtonDown(HWND window, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, WM_NCLBUTTONDOWN, wParam, lParam);
}
LRESULT OnCtlColorStatic(HWND window, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, WM_CTLCOLORSTATIC, wParam, lParam);
}
