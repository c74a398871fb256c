#include "contacts/activist_store.h"

int32_t FindValueIndex(HKEY /*root*/, const char* path, const char* name) { return -1; }
long ReadUserValue(const char* path, const char* suffix, const char* name, char (&destination)[ActivistFieldSize]) { return 1; }
long WriteUserValue(const char* path, const char* suffix, const char* name, const char* text) { return 1; }
void DeleteUserValue(const char* path, const char* name) {}
void DeleteUserKey(const char* path, const char* suffix) {}
ActivistListing ListActivists() { return {}; }
long ReadStringValue(HKEY /*root*/, const char* path, const char* name, char* destination, size_t /*capacity*/) { return 1; }
long WriteStringValue(HKEY /*root*/, const char* path, const char* name, const char* text) { return 1; }
