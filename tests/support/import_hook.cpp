/*
 * Redirects one imported function of the running program by overwriting its address in the import
 * table. FindImportSlot walks the loaded image to the entry, the constructor saves the entry
 * before WriteSlot replaces it, and the destructor writes the saved address back. When no entry is
 * found, slot_ stays null and both leave the table alone.
 */
#include "support/import_hook.h"

#include <cstring>

namespace {
// The import address table entry of the program's module for library!function.
void** FindImportSlot(const char* library, const char* function) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return nullptr;
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name != 0; ++import) {
        if (_stricmp(reinterpret_cast<const char*>(base + import->Name), library) != 0 ||
            import->OriginalFirstThunk == 0)
            continue;
        // The two tables run in parallel: the loader fills FirstThunk with addresses, while
        // OriginalFirstThunk keeps the names, so both pointers must advance together.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name record, so its value must not be used as an offset.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void WriteSlot(void** slot, void* value) {
    DWORD protection = 0;
    // The table may be read-only once loaded, and a plain write would then fault.
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &protection);
    *slot = value;
    VirtualProtect(slot, sizeof(void*), protection, &protection);
    FlushInstructionCache(GetCurrentProcess(), slot, sizeof(void*));
}
} // namespace

ImportHook::ImportHook(const char* library, const char* function, void* replacement) {
    slot_ = FindImportSlot(library, function);
    if (!slot_)
        return;
    // A second hook on the same function saves the first one's replacement here, so such hooks
    // must be destroyed in reverse order.
    original_ = *slot_;
    WriteSlot(slot_, replacement);
}

ImportHook::~ImportHook() {
    if (slot_)
        WriteSlot(slot_, original_);
}
