#include "startup/startup.h"

#include <windows.h>

#include "shell/main_window.h"

StartupState startup;

void MakeTimeStamp() {}

int VoxMain(void* instance, const char* /*commandLine*/) {
    return RunMainWindow(static_cast<HINSTANCE>(instance), SW_SHOWDEFAULT);
}
