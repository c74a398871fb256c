// Start and memory of the installed program against the minimal window, side by side under the
// same Wine: installs voxmain.exe as an installation leaves it (with a contact stored, so that a
// log-on start opens only the hidden window in the tray), then, round after round and in turns,
// starts each program as the Run entry does, times it until it waits for input, reads its
// working set three seconds later and closes it. The minimal window runs twice a round: shown, as
// a window program starts, and hidden and never focused, the floor.
//   start_bench ROUNDS VOXMAIN.EXE MINIMAL.EXE
// Prints one line per program and round: "<name> <round> <start ms> <working set KiB>", and once
// for each program the DLLs it has loaded: "modules <name> <dll>...".
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char InstallFolder[] = "C:\\Program Files\\Narvel\\Voxtally";
constexpr char InstallPath[] = "C:\\Program Files\\Narvel\\Voxtally\\voxmain.exe";
constexpr char MinimalPath[] = "C:\\Program Files\\Narvel\\Voxtally\\minimal_window.exe";
constexpr char ProductKey[] = "Software\\Narvel\\Voxtally";
constexpr char ActivistsKey[] = "Software\\Narvel\\Voxtally\\activists";
constexpr char ActivistRecord[] = "Software\\Narvel\\Voxtally\\activists\\pat@example.org";
constexpr DWORD Timeout = 30000;

void SetText(HKEY root, const char* path, const char* name, const char* value) {
    HKEY key;
    if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != 0)
        return;
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(strlen(value) + 1));
    RegCloseKey(key);
}

bool Install(const char* voxmain, const char* minimal) {
    CreateDirectoryA("C:\\Program Files\\Narvel", nullptr);
    CreateDirectoryA(InstallFolder, nullptr);
    if (!CopyFileA(voxmain, InstallPath, FALSE) || !CopyFileA(minimal, MinimalPath, FALSE))
        return false;
    SetText(HKEY_LOCAL_MACHINE, ProductKey, "InstallFile", InstallPath);
    SetText(HKEY_LOCAL_MACHINE, ProductKey, "Version", "1.09");
    SetText(HKEY_LOCAL_MACHINE, ProductKey, "Serial", "0badCAFE");
    SetText(HKEY_CURRENT_USER, ActivistsKey, "last", "pat@example.org");
    SetText(HKEY_CURRENT_USER, ActivistRecord, "email", "pat@example.org");
    SetText(HKEY_CURRENT_USER, ActivistRecord, "zip5", "22204");
    SetText(HKEY_CURRENT_USER, ActivistRecord, "state", "VA");
    return true;
}

BOOL CALLBACK CloseWindowOf(HWND window, LPARAM processId) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(processId))
        PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

struct Sample {
    double StartMs;
    SIZE_T WorkingSetKiB;
    std::string Modules; // the DLLs loaded, by name
};

std::string ModulesOf(DWORD processId) {
    std::string names;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE)
        return names;
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry)) {
        for (char* c = entry.szModule; *c; ++c)
            *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
        names += ' ';
        names += entry.szModule;
    }
    CloseHandle(snapshot);
    return names;
}

bool Run(const char* path, const char* arguments, Sample& sample) {
    std::string commandLine = std::string("\"") + path + "\"" + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    if (!CreateProcessA(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        InstallFolder, &startup, &process))
        return false;
    bool idle = WaitForInputIdle(process.hProcess, Timeout) == 0;
    QueryPerformanceCounter(&after);
    sample.StartMs = 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) /
                     static_cast<double>(frequency.QuadPart);
    Sleep(3000);
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    bool measured = GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters) != FALSE;
    sample.WorkingSetKiB = counters.WorkingSetSize / 1024;
    sample.Modules = ModulesOf(process.dwProcessId);
    EnumWindows(CloseWindowOf, static_cast<LPARAM>(process.dwProcessId));
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, Timeout);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return idle && measured;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: start_bench ROUNDS VOXMAIN.EXE MINIMAL.EXE\n");
        return 2;
    }
    int rounds = atoi(argv[1]);
    if (!Install(argv[2], argv[3])) {
        fprintf(stderr, "start_bench: cannot install the programs\n");
        return 1;
    }
    struct Program {
        const char* Name;
        const char* Path;
        const char* Arguments;
    };
    const Program programs[] = {{"voxmain", InstallPath, ""},
                                {"minimal", MinimalPath, ""},
                                {"minimal-hidden", MinimalPath, " /hidden"}};
    constexpr int count = sizeof programs / sizeof programs[0];
    // Round 0 warms the prefix and the file cache up and is not reported.
    for (int round = 0; round <= rounds; ++round) {
        for (int i = 0; i < count; ++i) {
            const Program& program = programs[(round + i) % count]; // each goes first in turn
            Sample sample{};
            if (!Run(program.Path, program.Arguments, sample)) {
                fprintf(stderr, "start_bench: %s did not start or could not be measured\n",
                        program.Name);
                return 1;
            }
            if (round > 0)
                printf("%s %d %.1f %lu\n", program.Name, round, sample.StartMs,
                       static_cast<unsigned long>(sample.WorkingSetKiB));
            if (round == 1)
                printf("modules %s%s\n", program.Name, sample.Modules.c_str());
            fflush(stdout);
        }
    }
    return 0;
}
