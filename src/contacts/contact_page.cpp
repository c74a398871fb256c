#include "contacts/contact_page.h"

#include "contacts/contacts_state.h"

ContactsState contacts;

void CmdSetupContacts(int /*command*/) {}
void BuildContactPage() {}
int LoadActivist(const char* address, HWND /*mainWindow*/) { return 0; }
void ClearContactForm(HWND /*mainWindow*/) {}
HWND CreateActivistList(int /*x*/, int /*y*/, int /*width*/, int /*height*/, HWND /*parent*/, int /*id*/) { return nullptr; }
void FillActivistList(HWND /*list*/) {}
LRESULT CALLBACK ActivistListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(list, message, wParam, lParam); }
LRESULT CALLBACK SuperEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(edit, message, wParam, lParam); }
void RegisterSuperEditClass(HINSTANCE /*instance*/) {}
void OnContactFieldLostFocus(int /*controlId*/) {}
void OnAddUpdateButton(int /*controlId*/) {}
void OnClearButton(int /*controlId*/) {}
void OnDeleteButton(int /*controlId*/) {}
