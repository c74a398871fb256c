// The tray icon and its blinking, the main window's timers, hiding, and power events.
#pragma once
#include <windows.h>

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
