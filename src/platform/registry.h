// The registry routines the program reads and writes its string values with.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "model/activist.h"
#include "platform/handle_owners.h"

inline constexpr int KeyPathLimit = 254;

// Keys are opened with full access and created (non-volatile) when absent, also for reading;
// disposition, when given, tells which of the two happened.
LONG OpenOrCreateKey(HKEY root, const char* path, KeyOwner& key, DWORD* disposition = nullptr);

// The value's index, or -1 no such value, -2 a name did not fit, -3 another enumeration error,
// -4 the key cannot be opened or created.
int32_t FindValueIndex(HKEY root, const char* path, const char* name);
// Under HKEY_CURRENT_USER: key paths are path and suffix (nullptr: none) joined without a
// separator; a joined path over KeyPathLimit characters fails (ERROR_FILENAME_EXCED_RANGE)
// instead of overflowing.
// Reads a string value (name nullptr: the default value) into a 128-byte field, terminated after
// the bytes read; a missing value or one of 128 or more characters fails and leaves the field as
// it was. 0 or an error code.
long ReadUserValue(const char* path, const char* suffix, const char* name,
                   char (&destination)[ActivistFieldSize]);
long WriteUserValue(const char* path, const char* suffix, const char* name, const char* text);
// The same for several values of one key: the key opened (created when absent) once, then each
// value read from it as ReadUserValue reads one.
LONG OpenUserKey(const char* path, const char* suffix, KeyOwner& key);
long ReadKeyValue(HKEY key, const char* name, char (&destination)[ActivistFieldSize]);
void DeleteUserValue(const char* path, const char* name);
void DeleteUserKey(const char* path, const char* suffix);

// The same string routines for other roots (the product key under HKEY_LOCAL_MACHINE): the key
// is opened with full access and created when absent; writes are REG_SZ with a byte count equal
// to the text's length; a read takes at most capacity - 1 characters (capacity up to 1,024),
// terminates them, and fails on a longer value leaving destination as it was. 0 or an error.
long ReadStringValue(HKEY root, const char* path, const char* name, char* destination,
                     size_t capacity);
long WriteStringValue(HKEY root, const char* path, const char* name, const char* text);
// A REG_DWORD value of an open key. 0 or an error code.
long WriteNumberValue(HKEY key, const char* name, DWORD number);
