#include "shell/install_page.h"

#include <windows.h>

#include "model/installation.h"
#include "model/program_identity.h"
#include "platform/command_ids.h"
#include "platform/control_table.h"
#include "platform/handle_owners.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "shell/pages.h"
#include "state/program_state.h"
#include "window/keyboard_cycle.h"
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

// What the programs list shows beside the name. Written at every installation, after the copy,
// so that an upgrade refreshes the version and the size.
struct UninstallText {
    const char* Name;
    const char* Text;
};
constexpr UninstallText UninstallTexts[] = {
    {"DisplayVersion", ProgramVersion},    {"Publisher", VOX_COMPANY_NAME},
    {"DisplayIcon", InstallPath},          {"URLInfoAbout", MainIndexAddress.data()},
    {"HelpLink", MainIndexAddress.data()}, {"InstallLocation", InstallFolder},
};

// The installed file's size in whole kilobytes, rounded up; 0 when it cannot be read.
DWORD InstalledSizeKb() {
    WIN32_FILE_ATTRIBUTE_DATA file{};
    if (!GetFileAttributesExA(InstallPath, GetFileExInfoStandard, &file))
        return 0;
    return file.nFileSizeHigh ? 0xFFFFFFFFu / 1024 : (file.nFileSizeLow + 1023u) / 1024u;
}

void WriteUninstallDetails() {
    KeyOwner key;
    if (OpenOrCreateKey(HKEY_LOCAL_MACHINE, UninstallKeyPath, key) != ERROR_SUCCESS)
        return;
    for (const UninstallText& value : UninstallTexts)
        WriteStringValue(key.get(), "", value.Name, value.Text);
    WriteNumberValue(key.get(), "EstimatedSize", InstalledSizeKb());
    WriteNumberValue(key.get(), "NoModify", 1);
    WriteNumberValue(key.get(), "NoRepair", 1);
}

} // namespace

void CmdInstallPage(int /*command*/) {
    for (const ControlRow& button : InstallControls)
        JoinKeyboardCycle(CreateControl(button, mainWindow.Window));
    CreateTermsBox();
}

void OnInstallButton(int /*controlId*/) {
    WriteUninstallEntry();
    CreateDirectoryA(InstallParentFolder, nullptr);
    CreateDirectoryA(InstallFolder, nullptr);
    WriteStringValue(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QuotedInstallPath);
    CopyFileA(startup.SelfPath, InstallPath, FALSE);
    WriteUninstallDetails();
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
