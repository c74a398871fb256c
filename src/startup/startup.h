// The entry point's decisions: the kind of run, the product key's bookkeeping, one installed
// copy at a time.
#pragma once
#include <cstdint>

inline constexpr char InstallFolder[] = "C:\\Program Files\\Narvel\\Voxtally";
inline constexpr char InstallPath[] = "C:\\Program Files\\Narvel\\Voxtally\\voxmain.exe";
inline constexpr char ProductKeyPath[] = "Software\\Narvel\\Voxtally"; // under HKEY_LOCAL_MACHINE
inline constexpr char ProgramVersion[] = "1.09";
inline constexpr char InstanceMutexName[] = "Zxe_Jy_Le_Awvmur";
inline constexpr char UninstallKeyPath[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Voxtally";
inline constexpr char RunKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char RunValueName[] = "voxmain";
inline constexpr char MainWindowClass[] = "SimpleWinClass";
inline constexpr char MainWindowTitle[] = "Voxtally";
inline constexpr char InstallWindowTitle[] = "Voxtally EULA";

struct StartupState {
    char SelfPath[1024];
    int InstallMode;
    int JustUpgraded;
    int StoppedRunningCopy;
    int DelayFirstRefresh = 1;
    char InstallSerial[10];
    char TimeStampText[17];
    uint32_t TimeStampLow;
};
extern StartupState startup;

void MakeTimeStamp();
// The whole run: decides its kind, keeps the bookkeeping, runs the main window; returns the
// process's exit code.
int VoxMain(void* instance, const char* commandLine);
