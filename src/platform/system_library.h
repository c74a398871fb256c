// System DLLs that serve one command (the file dialogs, the update's signature check, the
// connection test before an exchange, TLS), loaded when first needed instead of at every start.
#pragma once
#include <windows.h>

// One DLL of the system folder, loaded on first use and kept until the process ends: unloading it
// earlier could leave its own helpers (the file dialog's shell threads) running code that is gone.
class SystemLibrary {
  public:
    explicit constexpr SystemLibrary(const char* fileName) : fileName_(fileName) {}
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    // The named function, typed as its declaration (Find<decltype(GetOpenFileNameA)>), or null
    // when the DLL or the function is missing.
    template <typename Function> Function* Find(const char* name) {
        return reinterpret_cast<Function*>(reinterpret_cast<void*>(Address(name)));
    }

  private:
    FARPROC Address(const char* name);
    const char* fileName_;
    HMODULE module_ = nullptr;
    bool tried_ = false;
};

// The libraries loaded when first needed.
SystemLibrary& CommonDialogs(); // comdlg32.dll
SystemLibrary& CryptoApi();     // crypt32.dll
SystemLibrary& InternetApi();   // wininet.dll
SystemLibrary& SecurityApi();   // secur32.dll (Schannel, for the exchanges over TLS)
SystemLibrary& WinTrust();      // wintrust.dll
