// The one way the program hands an address or a program to the shell.
#pragma once

// Hands an address to the shell's "open" operation, shown normally, owned by the main window.
void OpenAddress(const char* address);
// Starts a program file through the shell's "open" operation: no parameters, no working folder,
// shown normally, no owner window.
void StartProgram(const char* path);
