// The activist records under HKEY_CURRENT_USER and the registry routines the program reads and
// writes its string values with.
#pragma once
#include <windows.h>

#include <cstdint>

#include "contacts/activist.h"

inline constexpr char ActivistsKeyPath[] = "Software\\Narvel\\Voxtally\\activists";
inline constexpr char RecordPrefix[] = "Software\\Narvel\\Voxtally\\activists\\";
inline constexpr int KeyPathLimit = 254;

// The value's index, or -1 no such value, -2 a name did not fit, -3 another enumeration error,
// -4 the key cannot be opened or created.
int32_t FindValueIndex(HKEY root, const char* path, const char* name);
// Reads a string value (name nullptr: the default value) into a 128-byte field; 0 or an error.
long ReadUserValue(const char* path, const char* suffix, const char* name,
                   char (&destination)[ActivistFieldSize]);
long WriteUserValue(const char* path, const char* suffix, const char* name, const char* text);
void DeleteUserValue(const char* path, const char* name);
void DeleteUserKey(const char* path, const char* suffix);

struct ActivistListing {
    int Count;
    char Address[2][ActivistFieldSize];
};
ActivistListing ListActivists();

// Registry string helpers for other keys (HKEY_LOCAL_MACHINE): REG_SZ with a byte count equal
// to the text's length; reads bounded and terminated. 0 or an error code.
long ReadStringValue(HKEY root, const char* path, const char* name, char* destination,
                     size_t capacity);
long WriteStringValue(HKEY root, const char* path, const char* name, const char* text);
