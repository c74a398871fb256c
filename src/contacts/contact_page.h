// The contact setup page, the activist list and the edit class with its Tab cycle.
#pragma once
#include <windows.h>

void CmdSetupContacts(int command);
void BuildContactPage();
int LoadActivist(const char* address, HWND mainWindow);
void ClearContactForm(HWND mainWindow);
HWND CreateActivistList(int x, int y, int width, int height, HWND parent, int id);
void FillActivistList(HWND list);
LRESULT CALLBACK ActivistListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK SuperEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
// Registers "SUPEREDITCLASS" from the system's edit class.
void RegisterSuperEditClass(HINSTANCE instance);
void OnContactFieldLostFocus(int controlId);
void OnAddUpdateButton(int controlId);
void OnClearButton(int controlId);
void OnDeleteButton(int controlId);
