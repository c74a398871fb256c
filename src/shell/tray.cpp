#include "shell/tray.h"

TrayState tray{0, 0, 0, PowerNormal, 2, {}, {}};

void AddTrayIcon() {}
void RemoveTrayIcon() {}
void RestartAutoHide() {}
void CmdHide(int /*command*/) {}
void CmdAlertOn(int /*command*/) {}
void CmdAlertOff(int /*command*/) {}
LRESULT OnTrayCallback(HWND /*window*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return 0;
}
LRESULT OnTimer(HWND /*window*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return 0;
}
LRESULT OnPowerBroadcast(HWND /*window*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return 0;
}
