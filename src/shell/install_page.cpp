/*
 * Shows the installation page and carries out its two buttons. Installing registers the program,
 * copies the running executable to its fixed place and starts that copy; quitting may restart the
 * copy stopped earlier. Both end this process through the message loop.
 */
#include "shell/install_page.h"

#include <windows.h>

#include "model/installation.h"
#include "platform/command_ids.h"
#include "platform/control_table.h"
#include "platform/handle_owners.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "state/program_state.h"
#include "window/page_controls.h"
#include "window/shell_open.h"
#include "window/terms_box.h"

namespace {

void WriteUninstallEntry() {
    KeyOwner key;
    DWORD disposition = 0;
    if (OpenOrCreateKey(HKEY_LOCAL_MACHINE, UninstallKeyPath, key, &disposition) != ERROR_SUCCESS)
        return;
    // An entry left by an earlier installation keeps whatever it holds.
    if (disposition != REG_CREATED_NEW_KEY)
        return;
    WriteStringValue(key.get(), "", "DisplayName", UninstallDisplayName);
    WriteStringValue(key.get(), "", "UninstallString", UninstallCommand);
}

} // namespace

void CmdInstallPage(int /*command*/) {
    for (const ControlRow& button : InstallControls)
        CreateControl(button, mainWindow.Window);
    CreateTermsBox();
}

void OnInstallButton(int /*controlId*/) {
    WriteUninstallEntry();
    // CreateDirectoryA makes a single level, so the parent folder has to come first.
    CreateDirectoryA(InstallParentFolder, nullptr);
    CreateDirectoryA(InstallFolder, nullptr);
    WriteStringValue(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QuotedInstallPath);
    // FALSE lets the copy replace an existing file; it must precede the start below, which runs
    // the installed copy.
    CopyFileA(startup.SelfPath, InstallPath, FALSE);
    StartProgram(InstallPath);
    PostQuitMessage(0);
}

void OnQuitButton(int /*controlId*/) {
    // Only when a running copy was stopped is the installed program started again.
    if (startup.StoppedRunningCopy == 1) {
        ShowMessage(RestartingText);
        StartProgram(InstallPath);
    }
    PostQuitMessage(0);
}
