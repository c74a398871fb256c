// The real voxmain.exe loads the DLLs of its single commands only when one is first used (none
// at a log-on start), and still ends cleanly after it has.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "model/installation.h"
#include "platform/command_ids.h"
#include "shell/main_window.h"
#include "voxmain_process.h"

namespace {

// Starts the installed program, lists the modules in its process while it is idle, then opens the
// file dialog by a menu command and lists them again. LoadedModules and Loaded answer which DLLs
// are there, and WaitForDialogOf finds the dialog by process and window class. The order matters:
// the first list has to be taken before the command is posted, and the dialog must be gone before
// the main window is closed.
constexpr DWORD StartTimeout = 20000;
constexpr char ActivistsKey[] = "Software\\Narvel\\Voxtally\\activists";
constexpr char ActivistRecord[] = "Software\\Narvel\\Voxtally\\activists\\pat@example.org";

// The DLL file names (in small letters) loaded in the process.
std::vector<std::string> LoadedModules(DWORD processId) {
    std::vector<std::string> names;
    // On failure the list comes back empty, which looks the same as a process without modules; the
    // caller has to rule that out.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE)
        return names;
    MODULEENTRY32 entry{};
    // Module32First fails unless dwSize holds the size of the structure.
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry)) {
        // Windows may report a name in capitals, as in COMDLG32.DLL, while the search compares
        // exactly.
        std::string name = entry.szModule;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(tolower(c)); });
        names.push_back(name);
    }
    CloseHandle(snapshot);
    return names;
}

// The name has to be given in small letters, as LoadedModules stores them.
bool Loaded(const std::vector<std::string>& modules, const char* name) {
    return std::find(modules.begin(), modules.end(), name) != modules.end();
}

struct DialogSearch {
    DWORD ProcessId;
    HWND Found;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<DialogSearch*>(context);
    // A longer class name is cut to 15 characters, which can never equal the six of "#32770", the
    // system's dialog class.
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    if (ProcessOf(window) == search->ProcessId && IsWindowVisible(window) &&
        strcmp(className, "#32770") == 0) {
        // Returning FALSE ends the enumeration at the first match.
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

// A dialog box (the file dialog) of that process, once it shows; nullptr after timeoutMs.
HWND WaitForDialogOf(DWORD processId, DWORD timeoutMs) {
    // Polls every 50 ms: a limit of 20000 gives up to 400 looks. The time spent in EnumWindows is
    // not counted.
    for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
        DialogSearch search{processId, nullptr};
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
        if (search.Found)
            return search.Found;
        Sleep(50);
    }
    return nullptr;
}

TEST(LateLibraries, TheFileDialogLoadsComdlg32AndTheProgramStillEndsCleanly) {
    ASSERT_TRUE(PlaceInstalledCopy());
    // With this path, the current version and an activist recorded, the run is an ordinary log-on
    // start and not one just after an upgrade.
    SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile", InstallPath);
    SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "Version", ProgramVersion);
    SetValue(HKEY_CURRENT_USER, ActivistsKey, "last", "pat@example.org");
    SetValue(HKEY_CURRENT_USER, ActivistRecord, "zip5", "22204");
    SetValue(HKEY_CURRENT_USER, ActivistRecord, "state", "VA");

    ChildProcess run;
    ASSERT_TRUE(run.Start(Quoted(InstallPath)));
    HWND window = WaitForProgramWindow(MainWindowTitle, StartTimeout);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(run.WaitUntilIdle(StartTimeout));
    std::vector<std::string> atStart = LoadedModules(run.Id());
    // An empty list would let the four checks below pass without proving anything.
    ASSERT_TRUE(Loaded(atStart, "voxmain.exe")) << "the module list cannot be read";
    for (const char* late : {"comdlg32.dll", "crypt32.dll", "wininet.dll", "wintrust.dll"})
        EXPECT_FALSE(Loaded(atStart, late)) << late << " is loaded at start";

    // Posted, not sent: a sent message would not return until the modal dialog had closed.
    PostMessageA(window, WM_COMMAND, command::CmdLoadFriendsFile, 0);
    HWND dialog = WaitForDialogOf(run.Id(), StartTimeout);
    ASSERT_NE(dialog, nullptr) << "no file dialog";
    EXPECT_TRUE(Loaded(LoadedModules(run.Id()), "comdlg32.dll"));
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    for (DWORD waited = 0; IsWindow(dialog) && waited < StartTimeout; waited += 50)
        Sleep(50);
    ASSERT_FALSE(IsWindow(dialog));

    PostMessageA(window, WM_CLOSE, 0, 0);
    // A value other than 0, so the final check needs an exit code that was really written.
    DWORD code = 0xDEADBEEF;
    ASSERT_TRUE(run.WaitForExit(StartTimeout, &code));
    EXPECT_EQ(code, 0u);
}

} // namespace
