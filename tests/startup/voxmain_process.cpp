/*
 * Helpers that let a test drive real copies of the program from outside: they place the built
 * files, start a process, find its windows, press its buttons and read what it left on disk and in
 * the registry. Lookups go by window class, title and owning process, and the test's own process
 * is left out because it can open windows of the same class. Waiting is polling with a timeout. A
 * ChildProcess owns its process as well as the handle, so letting one go out of scope ends the
 * program it holds.
 */
#include "voxmain_process.h"

#include <tlhelp32.h>
#include <wincrypt.h>

#include <utility>

#include "model/installation.h"
#include "shell/main_window.h"
#include "state/program_state.h"

std::string BuildFile(const char* relative) {
    std::string path = VOX_WINDOWS_BUILD_DIR;
    path += "\\";
    path += relative;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// Returns an empty string both for a file that can't be opened and for one that is empty; callers
// that must tell them apart ask FileExists as well. Full sharing lets it read a file that another
// handle holds open for writing or deletion.
std::string ReadWholeFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "";
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    // Keeps only the bytes really read, so a failed or short read doesn't leave zeros at the end.
    bytes.resize(read);
    return bytes;
}

// No sharing is granted, so this fails while another handle has the file open for reading or
// writing. An existing file is emptied first, and a short write counts as failure.
bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    CloseHandle(file);
    return ok;
}

// True for folders too.
bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {
void MakeFoldersFor(const std::string& path) {
    // The search starts at index 3, past the drive's "C:\". For "C:\A\B\f.exe" it creates "C:\A",
    // then "C:\A\B", and never the last part. A folder that already exists just makes its call
    // fail, which is ignored.
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
}
} // namespace

bool PlaceFile(const char* buildFile, const std::string& path) {
    MakeFoldersFor(path);
    return CopyFileA(BuildFile(buildFile).c_str(), path.c_str(), FALSE) != FALSE;
}

bool PlaceInstalledCopy(const char* buildFile) {
    return PlaceFile(buildFile, InstallPath);
}

bool KeyExists(HKEY root, const char* path) {
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Asks for the size first, then for the data. Ending zero bytes are trimmed, so the text compares
// equal whether or not its terminator was stored. The value's type is not checked, and *text stays
// untouched when false is returned.
bool ReadValue(HKEY root, const char* path, const char* name, std::string* text) {
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    bool found = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    if (found) {
        std::string data(size, '\0');
        found = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                 &size) == ERROR_SUCCESS;
        data.resize(size);
        while (!data.empty() && data.back() == '\0')
            data.pop_back();
        *text = data;
    }
    RegCloseKey(key);
    return found;
}

std::string ValueOr(HKEY root, const char* path, const char* name, const char* missing) {
    std::string text;
    return ReadValue(root, path, name, &text) ? text : missing;
}

// Only a REG_DWORD counts; a number stored as text gives the fallback. The 64-bit result leaves
// room for a fallback such as -1 that no DWORD can equal.
int64_t NumberOr(HKEY root, const char* path, const char* name, int64_t missing) {
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return missing;
    DWORD type = 0, number = 0, size = sizeof number;
    bool found = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number),
                                  &size) == ERROR_SUCCESS &&
                 type == REG_DWORD && size == sizeof number;
    RegCloseKey(key);
    return found ? number : missing;
}

void SetValue(HKEY root, const char* path, const char* name, const std::string& text) {
    HKEY key;
    if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size()));
    RegCloseKey(key);
}

void DeleteValue(HKEY root, const char* path, const char* name) {
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

// Takes over a process that is already running, which will then be terminated by the destructor.
// If it can't be opened the handle is null, and the other methods treat that as no process.
ChildProcess::ChildProcess(DWORD processId)
    : process_(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE,
                           processId)),
      id_(processId) {}

ChildProcess::~ChildProcess() {
    Terminate();
}

// The source is left with a null handle, so its destructor doesn't end the process that was just
// handed over.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)), id_(std::exchange(other.id_, 0)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    Terminate();
    process_ = std::exchange(other.process_, nullptr);
    id_ = std::exchange(other.id_, 0);
    return *this;
}

bool ChildProcess::Start(const std::string& commandLine, const char* application) {
    Terminate();
    // CreateProcessA takes a writable command line, hence the copy.
    std::string line = commandLine;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(application, line.data(), nullptr, nullptr, FALSE, 0, nullptr, "C:\\",
                        &startup, &info))
        return false;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
    return true;
}

bool ChildProcess::Running() const {
    return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

bool ChildProcess::WaitUntilIdle(DWORD timeoutMs) const {
    return process_ && WaitForInputIdle(process_, timeoutMs) == 0;
}

// The handle stays open after the exit, so this can be called again. *code is set only when true
// is returned.
bool ChildProcess::WaitForExit(DWORD timeoutMs, DWORD* code) const {
    if (!process_ || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0)
        return false;
    if (code)
        GetExitCodeProcess(process_, code);
    return true;
}

void ChildProcess::Terminate() {
    if (!process_)
        return;
    if (Running()) {
        TerminateProcess(process_, 1);
        // TerminateProcess returns before the process is gone. Waiting here lets its files be
        // deleted or replaced afterwards.
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
    process_ = nullptr;
    id_ = 0;
}

namespace {
struct WindowSearch {
    const char* Title;
    DWORD Excluded;
    HWND Found;
};

// Returning FALSE stops EnumWindows at the first match. The title must match exactly, and the
// buffer holds 63 characters, so a longer one would never match.
BOOL CALLBACK MatchProgramWindow(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<WindowSearch*>(lParam);
    char className[64] = {}, title[64] = {};
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    DWORD owner = ProcessOf(window);
    if (strcmp(className, MainWindowClass) == 0 && strcmp(title, search->Title) == 0 &&
        owner != GetCurrentProcessId() && owner != search->Excluded) {
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

// A process with two such windows is listed twice; the second ChildProcess then normally finds it
// already ended.
BOOL CALLBACK CollectProgramProcess(HWND window, LPARAM lParam) {
    auto* found = reinterpret_cast<std::vector<DWORD>*>(lParam);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    DWORD owner = ProcessOf(window);
    if (strcmp(className, MainWindowClass) == 0 && owner != GetCurrentProcessId())
        found->push_back(owner);
    return TRUE;
}
} // namespace

DWORD ProcessOf(HWND window) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner;
}

HWND FindProgramWindow(const char* title, DWORD excluded) {
    WindowSearch search{title, excluded, nullptr};
    EnumWindows(MatchProgramWindow, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// Searches at least once, even with a timeout of 0. The unsigned subtraction stays right when the
// tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms. Sleep handles no messages, so the calling
// thread's own windows stand still meanwhile.
HWND WaitForProgramWindow(const char* title, DWORD timeoutMs, DWORD excluded) {
    DWORD start = GetTickCount();
    do {
        if (HWND window = FindProgramWindow(title, excluded))
            return window;
        Sleep(50);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

// Finds copies by their windows, so one that has not yet opened its window is not ended.
void EndProgramCopies() {
    std::vector<DWORD> owners;
    EnumWindows(CollectProgramProcess, reinterpret_cast<LPARAM>(&owners));
    for (DWORD owner : owners)
        ChildProcess copy(owner); // terminated as it goes
}

bool ProcessNamed(const char* exeName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32 entry{};
    // Process32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32First(snapshot, &entry); more && !found;
         more = Process32Next(snapshot, &entry))
        found = lstrcmpiA(entry.szExeFile, exeName) == 0;
    CloseHandle(snapshot);
    return found;
}

bool WaitForFileGone(const std::string& path, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (FileExists(path)) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(50);
    }
    return true;
}

HWND WaitForControl(HWND window, int id, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    do {
        if (HWND control = GetDlgItem(window, id))
            return control;
        Sleep(50);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

// Sends the messages itself because GetWindowText can't read a control of another process. The
// timeouts keep a hung program from blocking the test. One extra byte takes the terminator, which
// the copied count leaves out.
std::string ControlText(HWND control) {
    DWORD_PTR length = 0;
    SendMessageTimeoutA(control, WM_GETTEXTLENGTH, 0, 0, SMTO_BLOCK, 5000, &length);
    std::string text(length + 1, '\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_BLOCK, 5000, &copied);
    text.resize(copied);
    return text;
}

bool PressButton(HWND window, int id) {
    // Without its control the message would be the command number id instead.
    HWND button = WaitForControl(window, id, 10000);
    // Posted, not sent, so the call returns before the click is handled; true means only that the
    // message was queued.
    return button && PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                  reinterpret_cast<LPARAM>(button));
}

// Adds the certificate to the machine's root store, which needs administrator rights. Replacing an
// existing entry lets it run before each test, and failures are not reported.
void TrustTestAuthority(const char* name) {
    std::string der = ReadWholeFile(BuildFile((std::string("signing\\") + name + ".der").c_str()));
    HCERTSTORE root =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
    if (!root)
        return;
    CertAddEncodedCertificateToStore(
        root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
        static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(root, 0);
}
