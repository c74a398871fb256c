/*
 * Runs a command by sending WM_COMMAND, so its handler finishes before the caller goes on.
 */
#include "window/commands.h"

#include "state/program_state.h"

LRESULT SendCommand(int number) {
    return SendMessageA(mainWindow.Window, WM_COMMAND, static_cast<WPARAM>(number), 0);
}
