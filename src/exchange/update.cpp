#include "exchange/update.h"

void CmdDownloadUpdate(int /*command*/) {}
void ApplyUpdate(char* body, size_t /*length*/) {}
bool UpdateIsTrusted(const char* path) {
    return false;
}
