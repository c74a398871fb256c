#include "platform/registry.h"

#include <cstring>

#include "model/activist.h"
#include "platform/handle_owners.h"

namespace {

// Registry names are enumerated into a buffer of this size (the length is reset before every
// call, as the registry writes back the length it used).
constexpr DWORD NameBufferSize = 16384;
// The longest value a bounded read accepts into its scratch before copying it out.
constexpr size_t ReadScratchSize = 1024;

// Path and suffix joined without a separator; false when the result would exceed the limit.
bool JoinKeyPath(char (&joined)[KeyPathLimit + 1], const char* path, const char* suffix) {
    size_t pathLength = strlen(path);
    size_t suffixLength = suffix ? strlen(suffix) : 0;
    if (pathLength + suffixLength > KeyPathLimit)
        return false;
    memcpy(joined, path, pathLength);
    memcpy(joined + pathLength, suffix ? suffix : "", suffixLength);
    joined[pathLength + suffixLength] = '\0';
    return true;
}

// Reads a value of at most capacity - 1 characters into destination and terminates it after
// the bytes read. Stored data may or may not end with a zero byte. A longer value is a failure;
// on any failure destination keeps what it held.
LONG ReadBoundedValue(HKEY key, const char* name, char* destination, size_t capacity) {
    char scratch[ReadScratchSize];
    if (capacity == 0)
        return ERROR_INVALID_PARAMETER;
    if (capacity > sizeof scratch)
        capacity = sizeof scratch;
    DWORD size = static_cast<DWORD>(capacity);
    LONG result =
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(scratch), &size);
    if (result != ERROR_SUCCESS)
        return result;
    if (size > capacity)
        return ERROR_MORE_DATA;
    size_t length = strnlen(scratch, size);
    if (length >= capacity) // all capacity bytes are text: no room for the terminator
        return ERROR_MORE_DATA;
    memcpy(destination, scratch, length);
    destination[length] = '\0';
    return ERROR_SUCCESS;
}

LONG WriteStringToKey(HKEY key, const char* name, const char* text) {
    // The byte count is the text's length: no terminating zero is stored.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(strlen(text)));
}

} // namespace

LONG OpenOrCreateKey(HKEY root, const char* path, KeyOwner& key, DWORD* disposition) {
    return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           key.put(), disposition);
}

int32_t FindValueIndex(HKEY root, const char* path, const char* name) {
    if (strlen(path) > KeyPathLimit)
        return -4;
    KeyOwner key;
    if (OpenOrCreateKey(root, path, key) != ERROR_SUCCESS)
        return -4;
    const char* wanted = name ? name : "";
    char valueName[NameBufferSize];
    for (DWORD index = 0;; ++index) {
        DWORD length = NameBufferSize;
        LONG result =
            RegEnumValueA(key.get(), index, valueName, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            return -1;
        if (result == ERROR_MORE_DATA)
            return -2;
        if (result != ERROR_SUCCESS)
            return -3;
        if (strcmp(valueName, wanted) == 0)
            return static_cast<int32_t>(index);
    }
}

// Opens (creating) the key path + suffix under HKEY_CURRENT_USER; a joined path over the limit
// fails instead of overflowing.
LONG OpenUserKey(const char* path, const char* suffix, KeyOwner& key) {
    char joined[KeyPathLimit + 1];
    if (!JoinKeyPath(joined, path, suffix))
        return ERROR_FILENAME_EXCED_RANGE;
    return OpenOrCreateKey(HKEY_CURRENT_USER, joined, key);
}

long ReadKeyValue(HKEY key, const char* name, char (&destination)[ActivistFieldSize]) {
    return ReadBoundedValue(key, name, destination, sizeof destination);
}

long ReadUserValue(const char* path, const char* suffix, const char* name,
                   char (&destination)[ActivistFieldSize]) {
    KeyOwner key;
    LONG result = OpenUserKey(path, suffix, key);
    if (result != ERROR_SUCCESS)
        return result;
    return ReadKeyValue(key.get(), name, destination);
}

long WriteUserValue(const char* path, const char* suffix, const char* name, const char* text) {
    KeyOwner key;
    LONG result = OpenUserKey(path, suffix, key);
    if (result != ERROR_SUCCESS)
        return result;
    return WriteStringToKey(key.get(), name, text);
}

void DeleteUserValue(const char* path, const char* name) {
    if (strlen(path) > KeyPathLimit)
        return;
    KeyOwner key;
    if (OpenOrCreateKey(HKEY_CURRENT_USER, path, key) == ERROR_SUCCESS)
        RegDeleteValueA(key.get(), name);
}

void DeleteUserKey(const char* path, const char* suffix) {
    char joined[KeyPathLimit + 1];
    if (JoinKeyPath(joined, path, suffix))
        RegDeleteKeyA(HKEY_CURRENT_USER, joined); // fails (ignored) while it has subkeys
}

long ReadStringValue(HKEY root, const char* path, const char* name, char* destination,
                     size_t capacity) {
    if (strlen(path) > KeyPathLimit)
        return ERROR_FILENAME_EXCED_RANGE;
    KeyOwner key;
    LONG result = OpenOrCreateKey(root, path, key);
    if (result != ERROR_SUCCESS)
        return result;
    return ReadBoundedValue(key.get(), name, destination, capacity);
}

long WriteNumberValue(HKEY key, const char* name, DWORD number) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof number);
}

long WriteStringValue(HKEY root, const char* path, const char* name, const char* text) {
    if (strlen(path) > KeyPathLimit)
        return ERROR_FILENAME_EXCED_RANGE;
    KeyOwner key;
    LONG result = OpenOrCreateKey(root, path, key);
    if (result != ERROR_SUCCESS)
        return result;
    return WriteStringToKey(key.get(), name, text);
}
