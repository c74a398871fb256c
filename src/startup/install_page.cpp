/*
 * Builds the installation page and carries out its two buttons. CmdInstallPage makes the controls;
 * installing writes the registry entries, copies this program to InstallPath, starts the copy and
 * ends the message loop, while quitting brings back a copy that startup had stopped.
 */
#include "startup/install_page.h"

#include <windows.h>

#include "contacts/activist_store.h"
#include "shell/command_ids.h"
#include "shell/info_links.h"
#include "shell/main_window.h"
#include "shell/messages.h"
#include "shell/pages.h"
#include "startup/startup.h"

namespace {

struct InstallControl {
    int Id;
    const char* Text;
    int Left, Top, Width, Height;
};

// The two buttons of the page; the terms box beside them is the one of the terms page.
constexpr InstallControl InstallButtons[] = {
    {control::InstallButton, "Install / Upgrade the Program Now", 23, 363, 300, 25},
    {control::QuitButton, "Quit", 423, 363, 160, 25},
};

void WriteUninstallEntry() {
    KeyOwner key;
    DWORD disposition = 0;
    // Failure here, for instance without rights to the machine-wide key, only leaves out the
    // uninstall entry; OnInstallButton carries on.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, UninstallKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, key.put(), &disposition) != ERROR_SUCCESS)
        return;
    // An entry left by an earlier installation keeps whatever it holds.
    if (disposition != REG_CREATED_NEW_KEY)
        return;
    WriteStringValue(key.get(), "", "DisplayName", UninstallDisplayName);
    WriteStringValue(key.get(), "", "UninstallString", UninstallCommand);
}

} // namespace

void CmdInstallPage(int /*command*/) {
    // For a child window the menu argument carries the control's id, which Windows sends back in
    // WM_COMMAND when the button is clicked.
    for (const InstallControl& button : InstallButtons)
        CreateWindowExA(0, "button", button.Text, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON,
                        button.Left, button.Top, button.Width, button.Height, mainWindow.Window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(button.Id)),
                        mainWindow.Instance, nullptr);
    CreateTermsBox();
}

void OnInstallButton(int /*controlId*/) {
    WriteUninstallEntry();
    // CreateDirectoryA makes one level at a time, so the parent comes first. A folder that already
    // exists only makes the call fail, and the result is not used.
    CreateDirectoryA(InstallParentFolder, nullptr);
    CreateDirectoryA(InstallFolder, nullptr);
    WriteStringValue(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QuotedInstallPath);
    // FALSE lets the copy replace an installed program file. VoxMain has already told a running
    // copy to quit before this page opens.
    CopyFileA(startup.SelfPath, InstallPath, FALSE);
    StartProgram(InstallPath);
    PostQuitMessage(0);
}

void OnQuitButton(int /*controlId*/) {
    // Set by VoxMain when it stopped a running copy, so that quitting without installing starts
    // the installed program again.
    if (startup.StoppedRunningCopy == 1) {
        ShowMessage(RestartingText);
        StartProgram(InstallPath);
    }
    PostQuitMessage(0);
}
