#include "support/unix_files.h"

#include <windows.h>

#include "platform/handle_owners.h"

std::string WindowsPathOf(const char* unixPath) {
    std::string path = "Z:";
    path += unixPath;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    FileOwner file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr));
    char piece[65536];
    DWORD got = 0;
    while (file && ReadFile(file.get(), piece, sizeof piece, &got, nullptr) && got > 0)
        bytes.append(piece, got);
    return bytes;
}
