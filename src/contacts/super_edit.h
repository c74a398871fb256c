// SUPEREDITCLASS: the system's edit with the contact form's own Tab cycle.
#pragma once
#include <windows.h>

LRESULT CALLBACK SuperEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
// Registers "SUPEREDITCLASS" from the system's edit class.
void RegisterSuperEditClass(HINSTANCE instance);
