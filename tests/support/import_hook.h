// Puts a recorder in front of one function the test program imports from a system library: the
// program's calls go through the import table, so they reach the replacement, which notes the
// call and forwards it to the real function (Original()). The entry is put back on destruction.
#pragma once
#include <windows.h>

class ImportHook {
  public:
    ImportHook(const char* library, const char* function, void* replacement);
    ~ImportHook();
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    // False when the program does not import that function (nothing is replaced then).
    bool Installed() const { return slot_ != nullptr; }
    // The real function, as the import table held it.
    template <typename Function> Function Original() const {
        return reinterpret_cast<Function>(original_);
    }

  private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};
