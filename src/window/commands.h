// Commands to the main window, the program's internal calling convention.
#pragma once
#include <windows.h>

// Sends a command to the main window and waits for it.
LRESULT SendCommand(int command);
