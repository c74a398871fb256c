// Where the program is installed and registered with Windows, and its version.
#pragma once

#include "model/program_identity.h"

inline constexpr char ProgramVersion[] = VOX_PROGRAM_VERSION;
inline constexpr char InstallFolder[] = "C:\\Program Files\\Narvel\\Voxtally";
inline constexpr char InstallParentFolder[] = "C:\\Program Files\\Narvel";
inline constexpr char InstallPath[] = "C:\\Program Files\\Narvel\\Voxtally\\voxmain.exe";
inline constexpr char ProductKeyPath[] = "Software\\Narvel\\Voxtally"; // under HKEY_LOCAL_MACHINE
inline constexpr char UninstallKeyPath[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Voxtally";
inline constexpr char RunKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char RunValueName[] = "voxmain";

// Values under the product key.
inline constexpr char InstallFileValue[] = "InstallFile";
inline constexpr char VersionValue[] = "Version";
inline constexpr char SerialValue[] = "Serial";
