// The dispatch tables of the main window: messages, commands without a control, and control
// notifications.
#pragma once
#include <windows.h>

using CommandHandler = void (*)(int command);
using ControlHandler = void (*)(int controlId);
using MessageHandler = LRESULT (*)(HWND window, WPARAM wParam, LPARAM lParam);

struct CommandEntry {
    int First, Last; // the numbers First..Last go to Handler
    CommandHandler Handler;
    const char* Name;
};
struct ControlEntry {
    int Id;
    int Notification;
    ControlHandler Handler;
};
struct MessageEntry {
    UINT Message;
    MessageHandler Handler;
};

// The handler of a command number, or nullptr when it is in no table.
const CommandEntry* FindCommand(int command);
const ControlEntry* FindControl(int id, int notification);
const MessageEntry* FindMessage(UINT message);

// WM_COMMAND: routes a command or a control notification by the tables.
LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam);

