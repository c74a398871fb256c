/*
 * Resolves functions of system DLLs by name. Each accessor hands out one shared object per DLL,
 * and its first lookup loads the library, so a DLL nobody asks for is not loaded from here.
 */
#include "platform/system_library.h"

#include "text/bounded_text.h"

FARPROC SystemLibrary::Address(const char* name) {
    // Marked before the load is attempted, so a failure is final: later lookups return null
    // without trying again.
    if (!tried_) {
        tried_ = true;
        // By its full path in the system folder, never from the current or program folder.
        char path[MAX_PATH];
        UINT length = GetSystemDirectoryA(path, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            char full[MAX_PATH];
            if (FormatText(full, "%s\\%s", path, fileName_) > 0)
                module_ = LoadLibraryA(full);
        }
    }
    return module_ ? GetProcAddress(module_, name) : nullptr;
}

namespace {
SystemLibrary commonDialogs("comdlg32.dll");
SystemLibrary cryptoApi("crypt32.dll");
SystemLibrary internetApi("wininet.dll");
SystemLibrary securityApi("secur32.dll");
SystemLibrary winTrust("wintrust.dll");
} // namespace

SystemLibrary& CommonDialogs() {
    return commonDialogs;
}

SystemLibrary& CryptoApi() {
    return cryptoApi;
}

SystemLibrary& InternetApi() {
    return internetApi;
}

SystemLibrary& SecurityApi() {
    return securityApi;
}

SystemLibrary& WinTrust() {
    return winTrust;
}
