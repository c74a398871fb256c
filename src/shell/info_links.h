// Help, mail, home site, donation and terms commands, the buttons of the information pages, and
// the one way the program hands an address or a program to the shell.
#pragma once

void CmdHowTo(int command);
void CmdTerms(int command);
void CmdEmailUs(int command);
void CmdHomeSite(int command);
void CmdDonate(int command);
void OnOkButton(int controlId);
void OnDonateButton(int controlId);
void OnCopyAddressButton(int controlId);
// Hands an address to the shell's "open" operation, shown normally, owned by the main window.
void OpenAddress(const char* address);
// Starts a program file through the shell's "open" operation: no parameters, no working folder,
// shown normally, no owner window.
void StartProgram(const char* path);
// True when the text begins with "http://" or "https://" (in any letter case): the only links
// from the server that are handed to the shell.
bool IsWebAddress(const char* text);
