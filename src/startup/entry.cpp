// The program's entry point: everything else starts from VoxMain.
#include <windows.h>

#include "startup/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    ExitProcess(static_cast<UINT>(VoxMain(instance, GetCommandLineA())));
}
