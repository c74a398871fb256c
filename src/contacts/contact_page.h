// The contact setup page: its building, and the loading and clearing of its form.
#pragma once
#include <windows.h>

void CmdSetupContacts(int command);
void BuildContactPage();
int LoadActivist(const char* address, HWND mainWindow);
void ClearContactForm(HWND mainWindow);
