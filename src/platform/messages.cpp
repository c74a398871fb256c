/*
 * Shows a text and holds the caller until the user closes the box.
 */
#include "platform/messages.h"

#include <windows.h>

void ShowMessage(const char* text) {
    MessageBoxA(nullptr, text, MessageCaption, MB_OK);
}
