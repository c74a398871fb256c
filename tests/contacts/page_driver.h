// Drives the contact and action pages as a user does, and reads and seeds the registry records
// the pages work on.
#pragma once
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Opens the real main window with the registry as the test left it, and shows it so that the
// keyboard focus moves as it does for a user.
HWND OpenShownMainWindow();

// HKEY_CURRENT_USER values.
std::optional<std::string> UserValue(const std::string& path, const char* name);
void SetUserValue(const std::string& path, const char* name, const std::string& text);
bool UserKeyExists(const std::string& path);
// The record key of an address, and its "subs" key.
std::string RecordKey(const std::string& address);
std::string SubsKey(const std::string& address);
// A complete record with the given address and ZIP code, and its "last" value when current.
void SeedRecord(const std::string& address, const char* zip5 = "12345", bool current = true);

// Replaces the edit's text by typing: it takes the focus, loses what it held, and gets the
// text as WM_CHAR messages.
void TypeInto(int id, const std::string& text);
// The Tab key pressed in an edit (Shift held when backward).
void PressTab(int id, bool backward = false);
// A mouse click on a button: it takes the focus (so the edit that had it is left) and reports
// the click.
void PressButton(int id);
// A mouse click on entry index of the activist list (or below its entries when index is past
// them).
void ClickListEntry(int index);
std::string ListEntryText(int index);
int ListCount();
int ListSelection();
// The focused control's id, 0 when none of the main window's children has it.
int FocusedId();

// Answers the next file dialog of this thread: once it shows, reports the name its edit
// proposes (when seen is given), types name (unless empty) and presses its OK button; with
// cancel, presses Cancel instead. Call before the command that opens the dialog.
void AnswerFileDialog(const std::string& name, std::string* seen = nullptr, bool cancel = false);
// True once the dialog set up by AnswerFileDialog has been answered.
bool FileDialogAnswered();

std::string ReadFileText(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
