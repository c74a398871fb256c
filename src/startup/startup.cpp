#include "startup/startup.h"

#include <windows.h>

#include "deployment_settings.h"
#include "exchange/feed.h"
#include "model/installation.h"
#include "model/release.h"
#include "platform/handle_owners.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "shell/main_window.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "text/command_line.h"
#include "text/text_routines.h"

namespace {

constexpr char InstanceRunningText[] = "Voxtally appears to be running already.  If not, please "
                                       "email ";
constexpr char InstanceRunningEnd[] = " for help.";

// A product key value that does not fit its buffer reads as missing: a path cut short could
// name another file, which the clean-up would then delete.
template <size_t N> void ReadProductValue(const char* name, char (&destination)[N]) {
    if (ReadStringValue(HKEY_LOCAL_MACHINE, ProductKeyPath, name, destination, N) != 0)
        destination[0] = '\0';
}

void WriteProductValue(const char* name, const char* text) {
    WriteStringValue(HKEY_LOCAL_MACHINE, ProductKeyPath, name, text);
}

bool SamePath(const char* first, const char* second) {
    return lstrcmpiA(first, second) == 0;
}

// The running copy's main window gets WM_DESTROY, and so cleans up and quits.
bool StopRunningCopy() {
    HWND running = FindWindowA(MainWindowClass, MainWindowTitle);
    if (!running)
        return false;
    SendMessageA(running, WM_DESTROY, 0, 0);
    return true;
}

void RemovalRun() {
    ShowMessage(RemovalNotice);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallKeyPath);
    KeyOwner run;
    if (OpenOrCreateKey(HKEY_LOCAL_MACHINE, RunKeyPath, run) == ERROR_SUCCESS)
        RegDeleteValueA(run.get(), RunValueName);
    StopRunningCopy();
}

// Deletes the file that ran last when it is neither the installed program nor this one: the
// installer or the update, whose process has had a second to end.
void CleanUpPreviousFile() {
    char installFile[InstallFileSize];
    ReadProductValue(InstallFileValue, installFile);
    if (SamePath(installFile, InstallPath) || SamePath(installFile, startup.SelfPath))
        return;
    Sleep(1000);
    DeleteFileA(installFile);
    startup.DelayFirstRefresh = 0;
}

// False when a newer version has been recorded: this copy must not run.
bool CheckVersion() {
    char stored[VersionSize];
    ReadProductValue(VersionValue, stored);
    int32_t order = VersionOrder(ProgramVersion, stored);
    if (order == 1)
        startup.JustUpgraded = 1;
    return order != -1;
}

bool TakeInstanceMutex() {
    SetLastError(ERROR_SUCCESS);
    startup.InstanceMutex.reset(CreateMutexA(nullptr, TRUE, InstanceMutexName));
    return startup.InstanceMutex && GetLastError() == ERROR_SUCCESS;
}

void RefuseSecondCopy() {
    char text[256];
    FormatText(text, "%s%s%s", InstanceRunningText, settings::SupportAddress, InstanceRunningEnd);
    ShowMessage(text);
}

void MakeSerialIfMissing() {
    // A Serial that cannot be read (or does not fit) is replaced, so that the installation
    // always reports a proper identifier.
    bool found = FindValueIndex(HKEY_LOCAL_MACHINE, ProductKeyPath, SerialValue) >= 0 &&
                 ReadStringValue(HKEY_LOCAL_MACHINE, ProductKeyPath, SerialValue,
                                 startup.InstallSerial, sizeof startup.InstallSerial) == 0;
    if (found)
        return;
    MakeTimeStamp();
    uint32_t seed = GetTickCount() + startup.TimeStampLow;
    if (seed == 0)
        seed = 11;
    FormatHex32(ParkMillerNext(seed), startup.InstallSerial);
    WriteProductValue(SerialValue, startup.InstallSerial);
}

} // namespace

int VoxMain(HINSTANCE instance, const char* commandLine) {
    if (ReadCommandLine(commandLine, startup.SelfPath) == RunSwitch::Removal) {
        RemovalRun();
        return 0;
    }
    SetCurrentDirectoryA(InstallFolder);
    CleanUpPreviousFile();
    WriteProductValue(InstallFileValue, startup.SelfPath);
    if (!CheckVersion()) {
        ShowMessage(NewerVersionRecorded);
        return 0;
    }
    if (!SamePath(startup.SelfPath, InstallPath)) {
        if (StopRunningCopy())
            startup.StoppedRunningCopy = 1;
        startup.InstallMode = 1;
    } else {
        if (!TakeInstanceMutex()) {
            RefuseSecondCopy();
            return 0;
        }
        MakeSerialIfMissing();
        WriteProductValue(VersionValue, ProgramVersion);
    }
    return RunMainWindow(instance, SW_SHOWDEFAULT);
}
