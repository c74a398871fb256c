// The entry point's decisions: the kind of run, the product key's bookkeeping, one installed
// copy at a time.
#pragma once
#include <cstdint>

#include "model/program_identity.h"

inline constexpr char InstallFolder[] = "C:\\Program Files\\Narvel\\Voxtally";
inline constexpr char InstallParentFolder[] = "C:\\Program Files\\Narvel";
inline constexpr char InstallPath[] = "C:\\Program Files\\Narvel\\Voxtally\\voxmain.exe";
inline constexpr char ProductKeyPath[] = "Software\\Narvel\\Voxtally"; // under HKEY_LOCAL_MACHINE
inline constexpr char ProgramVersion[] = VOX_PROGRAM_VERSION;
inline constexpr char InstanceMutexName[] = "Zxe_Jy_Le_Awvmur";
inline constexpr char UninstallKeyPath[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Voxtally";
inline constexpr char RunKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char RunValueName[] = "voxmain";
inline constexpr char MainWindowClass[] = "SimpleWinClass";
inline constexpr char MainWindowTitle[] = "Voxtally";
inline constexpr char InstallWindowTitle[] = "Voxtally EULA";

// Values under the product key.
inline constexpr char InstallFileValue[] = "InstallFile";
inline constexpr char VersionValue[] = "Version";
inline constexpr char SerialValue[] = "Serial";

// Read buffers of the product key's values.
inline constexpr int InstallFileSize = 256;
inline constexpr int VersionSize = 16;

// The messages of start-up.
inline constexpr char RemovalNotice[] = "Please continue to speak out in your own way.";
inline constexpr char NewerVersionRecorded[] = "already running current";

struct StartupState {
    char SelfPath[1024];
    int InstallMode;
    int JustUpgraded;
    int StoppedRunningCopy;
    int DelayFirstRefresh = 1;
    char InstallSerial[10];
    char TimeStampText[17];
    uint32_t TimeStampLow;
    void* InstanceMutex; // held from creation until the process ends
};
extern StartupState startup;

// Takes the system time: TimeStampLow and the 16 hexadecimal digits of TimeStampText.
void MakeTimeStamp();
// The whole run: decides its kind, keeps the bookkeeping, runs the main window; returns the
// process's exit code.
int VoxMain(void* instance, const char* commandLine);
