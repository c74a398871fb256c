#include "contacts/activist_store.h"

#include "model/activist.h"
#include "platform/handle_owners.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "text/bounded_text.h"

namespace {

// Key names are enumerated into a buffer of this size (the length is reset before every call,
// as the registry writes back the length it used).
constexpr DWORD NameBufferSize = 16384;

void ShowSystemMessage(LONG error) {
    char text[512] = {};
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    if (length == 0)
        FormatText(text, "Error %ld", static_cast<long>(error));
    ShowMessage(text);
}

} // namespace

ActivistListing ListActivists() {
    ActivistListing listing{};
    KeyOwner key;
    if (OpenOrCreateKey(HKEY_CURRENT_USER, ActivistsKeyPath, key) != ERROR_SUCCESS)
        return listing;
    char keyName[NameBufferSize];
    for (DWORD index = 0;; ++index) {
        DWORD length = NameBufferSize;
        LONG result =
            RegEnumKeyExA(key.get(), index, keyName, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS) {
            ShowSystemMessage(result);
            break;
        }
        // Records of index 0 and 1 are listed. A name too long for an entry cannot be an
        // address the program wrote, and a cut one would name no key: it is skipped.
        if (index < 2 && length < ActivistFieldSize)
            CopyText(listing.Address[listing.Count++], keyName);
    }
    return listing;
}
