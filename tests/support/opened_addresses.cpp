/*
 * Makes the recorder program the handler of web and mail addresses and reads back what it logged.
 * RegisterAddressRecorder writes the shell's open commands and deletes the old log;
 * OpenedAddresses then reads the whole log anew on each call and cuts each line down to its
 * address. The recorder runs as a process of its own, so the log file is the only link between it
 * and the test.
 */
#include "support/opened_addresses.h"

#include <shlwapi.h>

namespace {
// Must stay the same path as the one the recorder program opens.
constexpr char LogPath[] = "C:\\opened-addresses.log";

// The recorder program beside the test support library, as a Windows path.
std::string RecorderPath() {
    std::string path = VOX_OPEN_RECORDER;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string ReadLog() {
    // Sharing for writing is needed because a recorder may still have the log open. A log that
    // does not exist yet reads as empty, which means no addresses.
    HANDLE file = CreateFileA(LogPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "";
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

void SetDefault(const std::string& path, const std::string& text) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    // A null name sets the key's default value; the size counts the closing zero byte.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

// The command line is the recorder's quoted path, a blank and the quoted address.
std::string AddressOf(const std::string& line) {
    // The search starts at 1 to pass the opening quote of the recorder's path. From "C:\r.exe"
    // "mailto:x" the rest after the path's closing quote is a blank and "mailto:x", which ends as
    // mailto:x without quotes.
    size_t end = line.find('"', 1);
    std::string rest = end == std::string::npos ? line : line.substr(end + 1);
    size_t first = rest.find_first_not_of(' ');
    rest = first == std::string::npos ? "" : rest.substr(first);
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
        rest = rest.substr(1, rest.size() - 2);
    return rest;
}
} // namespace

void RegisterAddressRecorder() {
    const std::string command = "\"" + RecorderPath() + "\" \"%1\"";
    for (const char* scheme : {"http", "https", "mailto"}) {
        const std::string root = scheme;
        // Clears the whole subtree first, so that no default verb or command of an earlier handler
        // stays beside the new one.
        SHDeleteKeyA(HKEY_CLASSES_ROOT, (root + "\\shell").c_str());
        SetDefault(root, std::string("URL:") + scheme);
        HKEY key;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, root.c_str(), 0, KEY_ALL_ACCESS, &key) ==
            ERROR_SUCCESS) {
            // The shell recognises a URL scheme by the presence of this value.
            RegSetValueExA(key, "URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
            RegCloseKey(key);
        }
        SetDefault(root + "\\shell\\open\\command", command);
    }
    // An old log would otherwise count towards the addresses of this test.
    DeleteFileA(LogPath);
}

std::vector<std::string> OpenedAddresses() {
    std::string log = ReadLog();
    std::vector<std::string> addresses;
    size_t start = 0;
    // Only lines closed by a newline count. The recorder writes the newline in a second call, so
    // an unfinished last line is left for a later read.
    for (size_t end = log.find('\n'); end != std::string::npos;
         start = end + 1, end = log.find('\n', start))
        addresses.push_back(AddressOf(log.substr(start, end - start)));
    return addresses;
}

std::vector<std::string> WaitForOpenedAddresses(size_t count, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    std::vector<std::string> addresses = OpenedAddresses();
    while (addresses.size() < count && GetTickCount() - start < timeoutMs) {
        MSG message;
        // Keeps this thread's windows answering while the test waits.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        Sleep(50);
        addresses = OpenedAddresses();
    }
    return addresses;
}

std::string PercentDecoded(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the sign: "a%20b" becomes "a b", while a "%4" at the end is
        // copied as it stands. The two must be hex digits, since std::stoi throws on "%zz".
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}
