#include "exchange/update_release.h"

#include <windows.h>

#include <cstring>

#include "model/release.h"
#include "platform/handle_owners.h"
#include "text/bounded_text.h"

namespace {

struct Translation {
    WORD Language;
    WORD CodePage;
};

// The text of a value of the first string block the resource lists, if it fits ReleaseTextSize.
bool ReadVersionText(const GlobalBlock& info, const char* name, char (&text)[ReleaseTextSize]) {
    void* found = nullptr;
    UINT size = 0;
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &found, &size) ||
        size < sizeof(Translation))
        return false;
    const auto* translation = static_cast<const Translation*>(found);
    char path[64];
    FormatText(path, "\\StringFileInfo\\%04x%04x\\%s", static_cast<unsigned>(translation->Language),
               static_cast<unsigned>(translation->CodePage), name);
    if (!VerQueryValueA(info.data(), path, &found, &size) || !found)
        return false;
    const char* value = static_cast<const char*>(found);
    size_t length = strnlen(value, size);
    if (length >= ReleaseTextSize)
        return false;
    memcpy(text, value, length);
    text[length] = '\0';
    return true;
}

} // namespace

bool UpdateIsNewerRelease(const char* path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    GlobalBlock info;
    if (size == 0 || !info.Allocate(size) || !GetFileVersionInfoA(path, 0, size, info.data()))
        return false;
    char productName[ReleaseTextSize];
    char version[ReleaseTextSize];
    return ReadVersionText(info, "ProductName", productName) &&
           ReadVersionText(info, "FileVersion", version) &&
           IsNewerReleaseOfThisProgram(productName, version);
}
