// The tray icon and its blinking, the main window's timers, hiding, and power events.
#pragma once
#include <windows.h>

#include "shell/win_handles.h"

enum PowerStateValue : int { PowerNormal = 0, PowerSuspended = 1, PowerResumed = 2 };

struct TrayState {
    int BlinkPhase;
    int CommentsLengthMark;
    int AutoRefresh; // the next feed refresh was started by a timer or a power event
    int PowerState;
    int AlertGrace;
    IconOwner IconNormal; // icon group 400
    IconOwner IconAlert;  // icon group 401
};
extern TrayState tray;

// Starts (or restarts) a timer of the main window with its period from the timer table.
void StartTimer(int id);
void AddTrayIcon();
void RemoveTrayIcon();
void RestartAutoHide();
void CmdHide(int command);
void CmdAlertOn(int command);
void CmdAlertOff(int command);
LRESULT OnTrayCallback(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnTimer(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnPowerBroadcast(HWND window, WPARAM wParam, LPARAM lParam);
