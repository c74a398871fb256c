// Drives the real main window and its controls the way a user's actions reach them.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

// Processes the thread's messages for about ms milliseconds.
void PumpMessages(DWORD ms);
// Processes messages until done() holds or timeoutMs pass; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);

// A child control of the main window by id, or nullptr.
HWND Child(int id);
std::string WindowText(HWND window);
std::string ClassOf(HWND window);
// The control's rectangle in the main window's client coordinates.
RECT ClientRectOf(HWND control);

// A button click as the button reports it: WM_COMMAND BN_CLICKED from the control.
void ClickControl(int id);
// Focus moves away from the control: WM_COMMAND EN_KILLFOCUS from it.
void LeaveControl(int id);
// Types text into a window as WM_CHAR messages, one per byte.
void TypeChars(HWND window, const char* text);

// Menu items read back by position.
std::string MenuItemText(HMENU menu, int position);
UINT MenuItemState(HMENU menu, int position);
UINT MenuItemId(HMENU menu, int position);

// Saves what the screen shows of the window as a PNG named name.png in VOX_OUT_DIR (or out/ in
// the current folder when unset). Returns the path written, or "" on failure.
std::string SaveWindowPng(HWND window, const char* name);
