// The installation page: its controls and its two buttons.
#pragma once

// The Run value and the Uninstall command hold the installed path in double quotes, the form in
// which start-up reads its own path from the command line (a path with blanks, unquoted, could
// also start another program).
inline constexpr char QuotedInstallPath[] = "\"C:\\Program Files\\Narvel\\Voxtally\\voxmain.exe\"";
inline constexpr char UninstallCommand[] =
    "\"C:\\Program Files\\Narvel\\Voxtally\\voxmain.exe\" /r";
inline constexpr char UninstallDisplayName[] = "Voxtally";
inline constexpr char RestartingText[] = "Restarting previous version";

void CmdInstallPage(int command);
void OnInstallButton(int controlId);
void OnQuitButton(int controlId);
