// The entry point's decisions: the kind of run, the product key's bookkeeping, one installed
// copy at a time.
#pragma once
#include <windows.h>

inline constexpr char InstanceMutexName[] = "Zxe_Jy_Le_Awvmur";

// Read buffers of the product key's values.
inline constexpr int InstallFileSize = 256;
inline constexpr int VersionSize = 16;

// The messages of start-up.
inline constexpr char RemovalNotice[] = "Please continue to speak out in your own way.";
inline constexpr char NewerVersionRecorded[] = "already running current";

// The whole run: decides its kind, keeps the bookkeeping, runs the main window; returns the
// process's exit code.
int VoxMain(HINSTANCE instance, const char* commandLine);
