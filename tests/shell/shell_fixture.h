// What the shell's tests share: the registry a start-up reads, the real main window opened
// in-process with its message boxes answered and its sent messages recorded, and read-backs of
// its controls, timers and tray icon.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/message_boxes.h"
#include "support/message_log.h"

// Records an activist under HKEY_CURRENT_USER as the current one ("last"), with the record's
// "state" and, unless zip5 is nullptr, "zip5".
void RecordActivist(const char* email, const char* state, const char* zip5);

// True when the main window had that timer running; the timer is stopped by asking.
bool TimerWasRunning(int id);
// True when the shell holds a tray icon of the main window with identifier id.
bool TrayIconPresent(unsigned id = 6);

struct ControlInfo {
    int Id;
    std::string Class;
    std::string Text;
    RECT Rect; // client coordinates of the main window
    bool operator==(const ControlInfo& other) const;
};
std::ostream& operator<<(std::ostream& out, const ControlInfo& control);
// The main window's direct children, ordered by id.
std::vector<ControlInfo> ChildControls();
// A plain child edit control of the main window.
HWND MakeChildEdit(int id, const char* text);

class ShellTest : public testing::Test {
  protected:
    // Opens the real main window with the start-up state and registry the test has set.
    HWND Open();
    // Sets the page state and sends CmdShowPage.
    void ShowPage(int mode, int infoKind = 0);

    MessageBoxWatcher boxes; // before the window: its boxes are answered from the start
    SentMessageLog sent;
    HWND window = nullptr;
};
