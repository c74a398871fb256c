// The main window: its class, resources, start-up page and show state, and the message loop.
#pragma once
#include <windows.h>
#include <commdlg.h>

#include "shell/win_handles.h"

struct MainWindowState {
    HINSTANCE Instance;
    HWND Window;
    HMENU Menu;
    HMENU ActionsPopup; // the first popup of the menu
    int IsWindows95;
    int WindowHidden;
    int FirstRunStage = 1; // 1 no activist at start, 2 first contact stored, 0 otherwise
    int WindowLeft;
    int WindowTop;
    FontOwner FontHeading, FontBody, FontLabel, FontBanner, FontTerms;
    BitmapOwner FrameLeft, FrameTop, FrameRight, FrameBottom;
    COLORREF BackgroundColor;
    BrushOwner BackgroundBrush;
    OPENFILENAMEA FileDialogTemplate;
    char FileName[260];     // the open dialog's file name, kept from one use to the next
    WNDPROC SystemEditProc; // the system edit class's procedure, for SUPEREDITCLASS
};
extern MainWindowState mainWindow;

// Creates the window, runs the message loop, returns the quit message's exit code.
int RunMainWindow(HINSTANCE instance, int showCommand);
// RunMainWindow without its message loop: the window exists, shown or hidden, when it returns.
// Tests drive the window from here with SendMessage.
HWND OpenMainWindow(HINSTANCE instance);
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Follows the system's button-face colour: BackgroundColor is it lightened halfway to white; the
// brush is replaced only when that colour changes.
void UpdateBackgroundBrush();

// Sends a command to the main window and waits for it (the program's internal calling
// convention).
LRESULT SendCommand(int command);
