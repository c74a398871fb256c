// The main window: its class, resources, start-up page and show state, the message loop, and
// the handlers of its own messages.
#pragma once
#include <windows.h>

inline constexpr char MainWindowClass[] = "SimpleWinClass";
inline constexpr char MainWindowTitle[] = "Voxtally";
inline constexpr char InstallWindowTitle[] = "Voxtally EULA";

// Creates the window, runs the message loop, returns the quit message's exit code.
int RunMainWindow(HINSTANCE instance, int showCommand);
// RunMainWindow without its message loop: the window exists, shown or hidden, when it returns.
// Tests drive the window from here with SendMessage.
HWND OpenMainWindow(HINSTANCE instance);
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Follows the system's button-face colour: BackgroundColor is it lightened halfway to white; the
// brush is replaced only when that colour changes.
void UpdateBackgroundBrush();

// Handlers of the main window's own messages (the message table lives in dispatch.cpp).
LRESULT OnCreate(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnDestroy(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnSetFocus(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnEraseBackground(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnNcLButtonDown(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnCtlColorStatic(HWND window, WPARAM wParam, LPARAM lParam);
