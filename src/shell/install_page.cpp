#include "shell/install_page.h"

#include <windows.h>

#include "model/installation.h"
#include "platform/command_ids.h"
#include "platform/handle_owners.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "state/program_state.h"
#include "window/shell_open.h"
#include "window/terms_box.h"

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
    for (const InstallControl& button : InstallButtons)
        CreateWindowExA(0, "button", button.Text, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON,
                        button.Left, button.Top, button.Width, button.Height, mainWindow.Window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(button.Id)),
                        mainWindow.Instance, nullptr);
    CreateTermsBox();
}

void OnInstallButton(int /*controlId*/) {
    WriteUninstallEntry();
    CreateDirectoryA(InstallParentFolder, nullptr);
    CreateDirectoryA(InstallFolder, nullptr);
    WriteStringValue(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QuotedInstallPath);
    CopyFileA(startup.SelfPath, InstallPath, FALSE);
    StartProgram(InstallPath);
    PostQuitMessage(0);
}

void OnQuitButton(int /*controlId*/) {
    if (startup.StoppedRunningCopy == 1) {
        ShowMessage(RestartingText);
        StartProgram(InstallPath);
    }
    PostQuitMessage(0);
}
