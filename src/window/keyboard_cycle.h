// The keyboard on the pages built from the system's own controls: Tab and Shift+Tab move the
// focus through the page's controls in reading order, Enter presses a focused push button, and
// each edit carries a hidden label before it that gives a screen reader its name.
#pragma once
#include <windows.h>

#include "platform/command_ids.h"
#include "platform/control_table.h"

// The Tab order, forward; Shift+Tab walks it backward. A page visits those of its controls that
// exist: the action page reads recipients, Yes, No, comments, friends, the activist list and
// Submit; an information page and the installation page their buttons (the terms box
// keeps the Tab character it is typed).
inline constexpr int FocusOrder[] = {
    control::RecipientBox[0], control::RecipientBox[1], control::RecipientBox[2],
    control::RecipientBox[3], control::RecipientBox[4], control::YesButton,
    control::NoButton,        control::CommentsBox,     control::FriendsBox,
    control::ActivistList,    control::SubmitButton,    control::Donate10Button,
    control::Donate25Button,  control::Donate100Button, control::CopyAddressButton,
    control::OkButton,        control::InstallButton,   control::QuitButton,
};

// The name a screen reader gives each edit: its painted label.
struct FieldName {
    int Id;
    const char* Name;
};
inline constexpr FieldName FieldNames[] = {
    {control::CommentsBox, "Your personal comments"},
    {control::FriendsBox, "Friends emails"},
    {control::EmailBox, "Email"},
    {control::FirstBox, "First"},
    {control::LastBox, "Last"},
    {control::AddrBox, "Addr"},
    {control::AptBox, "Apt"},
    {control::CityBox, "City"},
    {control::StateBox, "State"},
    {control::ZipBox, "Zip5"},
    {control::PhoneBox, "Phone"},
};
// The hidden label of control id has this id.
inline constexpr int FieldLabelId(int id) {
    return 0x7000 + id;
}

// The control of the next (or previous) id of FocusOrder that the page shows and that takes
// input; nullptr when id is not in the order or nothing else is shown.
HWND NextInFocusOrder(HWND page, int id, bool backward);
// The first control of FocusOrder that the page shows, or nullptr.
HWND FirstInFocusOrder(HWND page);
// The cycle's keys for a control of the order: true when the message was one of them and has
// been handled (the focus moved, a button pressed, Tab's character dropped).
bool HandleCycleKey(HWND control, UINT message, WPARAM wParam);
// Puts the control in the cycle: its window procedure handles the cycle's keys first.
void JoinKeyboardCycle(HWND control);
// Creates the row's control as CreateControl does; an edit of FieldNames gets its hidden label
// just before it in Z-order, where a screen reader looks for the name.
HWND CreateNamedControl(const ControlRow& row, HWND parent);
