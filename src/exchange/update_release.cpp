#include "exchange/update_release.h"

#include <windows.h>

#include <cstring>

#include "model/release.h"
#include "platform/handle_owners.h"

namespace {

// A text of the resource's US English, Unicode string block (the one this program's resource
// holds and the server reads), or nullptr when there is none ended within the block.
const char* VersionText(const GlobalBlock& info, const char* path) {
    void* found = nullptr;
    UINT size = 0;
    if (!VerQueryValueA(info.data(), path, &found, &size) || !found || size == 0)
        return nullptr;
    const char* text = static_cast<const char*>(found);
    return strnlen(text, size) < size ? text : nullptr;
}

} // namespace

bool UpdateIsNewerRelease(const char* path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    GlobalBlock info;
    if (size == 0 || !info.Allocate(size) || !GetFileVersionInfoA(path, 0, size, info.data()))
        return false;
    return IsNewerReleaseOfThisProgram(
        VersionText(info, "\\StringFileInfo\\040904B0\\ProductName"),
        VersionText(info, "\\StringFileInfo\\040904B0\\FileVersion"));
}
