// Runs the real voxmain.exe (and its test variants) as the system would: separate processes in
// the test's Wine prefix, started with the command line a shell gives them. Also reads and sets
// up the registry and files start-up and installation work on.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// A file of the Windows build tree ("voxmain.exe", "signing\\ca.der", ...), as a Windows path.
std::string BuildFile(const char* relative);
std::string Quoted(const std::string& path);

// The whole content of a file; "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// Creates the install folders and copies the build's voxmain.exe (or the named build file) to
// the installed path.
bool PlaceInstalledCopy(const char* buildFile = "voxmain.exe");
// Copies a build file to path (its folder is created).
bool PlaceFile(const char* buildFile, const std::string& path);

// HKEY_LOCAL_MACHINE (and HKEY_CURRENT_USER) values, read and written directly.
bool KeyExists(HKEY root, const char* path);
bool ReadValue(HKEY root, const char* path, const char* name, std::string* text);
std::string ValueOr(HKEY root, const char* path, const char* name, const char* missing = "");
// A REG_DWORD value, or missing when there is none or the value has another type.
int64_t NumberOr(HKEY root, const char* path, const char* name, int64_t missing = -1);
void SetValue(HKEY root, const char* path, const char* name, const std::string& text);
void DeleteValue(HKEY root, const char* path, const char* name);

// A process started by the test; terminated when the object goes, if still running.
class ChildProcess {
  public:
    ChildProcess() = default;
    explicit ChildProcess(DWORD processId);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // CreateProcess with exactly this command line (the program named by application, or by
    // the command line when application is null).
    bool Start(const std::string& commandLine, const char* application = nullptr);
    DWORD Id() const { return id_; }
    bool Running() const;
    // Waits until the process waits for input (its start-up done); false on timeout.
    bool WaitUntilIdle(DWORD timeoutMs) const;
    // Waits for the end of the process; false on timeout. The exit code goes to *code.
    bool WaitForExit(DWORD timeoutMs, DWORD* code = nullptr) const;
    void Terminate();

  private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

// A top-level window of the program's class with that title, shown by another process than
// this one (and not by process excluded); nullptr after timeoutMs.
HWND WaitForProgramWindow(const char* title, DWORD timeoutMs, DWORD excluded = 0);
HWND FindProgramWindow(const char* title, DWORD excluded = 0);
DWORD ProcessOf(HWND window);
// Ends every other process of the prefix that shows a window of the program's class.
void EndProgramCopies();
// True while a process with that executable name (for example "voxnew.exe") exists.
bool ProcessNamed(const char* exeName);

// Waits for the file to disappear; false on timeout.
bool WaitForFileGone(const std::string& path, DWORD timeoutMs);

// A child control of another process's window, once it exists; nullptr after timeoutMs.
HWND WaitForControl(HWND window, int id, DWORD timeoutMs);
// The text of a control of another process (WM_GETTEXT, which crosses processes).
std::string ControlText(HWND control);

// Presses a button of another process's main window as a click reports it, once the button
// exists; false when it does not.
bool PressButton(HWND window, int id);

// Makes a test certificate authority of the build (signing\NAME.der, ca by default) trusted by
// the machine, as a user trusts a publisher's authority (real Windows needs it; Wine accepts
// signatures without it).
void TrustTestAuthority(const char* name = "ca");
