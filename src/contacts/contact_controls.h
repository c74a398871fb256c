// The contact setup page's controls in their creation order, the state codes of StateBox, the
// honorific buttons, the form's fields and the edits' Tab cycle.
#pragma once
#include <windows.h>

#include "model/activist.h"
#include "platform/command_ids.h"
#include "platform/control_table.h"

inline constexpr char SuperEditClassName[] = "SUPEREDITCLASS";

namespace contact_style {
inline constexpr DWORD Edit = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
inline constexpr DWORD EditEx = WS_EX_CLIENTEDGE;
inline constexpr DWORD Radio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
inline constexpr DWORD Push = WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON;
inline constexpr DWORD StateList = WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL;
inline constexpr DWORD ActivistList =
    WS_CHILD | WS_VISIBLE | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | LBS_DISABLENOSCROLL;
inline constexpr DWORD ActivistListEx = WS_EX_CLIENTEDGE;
} // namespace contact_style

// Every control of the page but the activist list (CreateActivistList), in creation order.
inline constexpr ControlRow ContactControls[] = {
    {"EmailBox", control::EmailBox, SuperEditClassName, "", contact_style::Edit,
     contact_style::EditEx, 73, 128, 235, 25, 127},
    {"Mr.", 211, "button", "Mr.", contact_style::Radio, 0, 323, 128, 45, 25, 0},
    {"Mrs.", 212, "button", "Mrs.", contact_style::Radio, 0, 368, 128, 52, 25, 0},
    {"Ms.", 213, "button", "Ms.", contact_style::Radio, 0, 420, 128, 47, 25, 0},
    {"Miss", 214, "button", "Miss", contact_style::Radio, 0, 467, 128, 55, 25, 0},
    {"Dr.", 215, "button", "Dr.", contact_style::Radio, 0, 522, 128, 45, 25, 0},
    {"FirstBox", control::FirstBox, SuperEditClassName, "", contact_style::Edit,
     contact_style::EditEx, 73, 168, 150, 25, 127},
    {"LastBox", control::LastBox, SuperEditClassName, "", contact_style::Edit,
     contact_style::EditEx, 283, 168, 150, 25, 127},
    {"AddrBox", control::AddrBox, SuperEditClassName, "", contact_style::Edit,
     contact_style::EditEx, 73, 208, 150, 25, 127},
    {"AptBox", control::AptBox, SuperEditClassName, "", contact_style::Edit, contact_style::EditEx,
     283, 208, 50, 25, 16},
    {"CityBox", control::CityBox, SuperEditClassName, "", contact_style::Edit,
     contact_style::EditEx, 418, 208, 150, 25, 127},
    {"ZipBox", control::ZipBox, SuperEditClassName, "", contact_style::Edit, contact_style::EditEx,
     283, 248, 60, 25, 5},
    {"PhoneBox", control::PhoneBox, SuperEditClassName, "", contact_style::Edit,
     contact_style::EditEx, 418, 248, 150, 25, 16},
    {"AddUpdateButton", control::AddUpdateButton, "button", "Add / Update", contact_style::Push, 0,
     23, 288, 140, 25, 0},
    {"ClearButton", control::ClearButton, "button", "Clear", contact_style::Push, 0, 223, 288, 140,
     25, 0},
    {"DeleteButton", control::DeleteButton, "button", "Delete", contact_style::Push, 0, 423, 288,
     140, 25, 0},
    {"StateBox", control::StateBox, "combobox", "Combobox01", contact_style::StateList, 0, 73, 248,
     50, 150, 0},
};

// The activist list, on this page and on the action page.
struct ListPlace {
    int X, Y, Width, Height, Id;
};
inline constexpr ListPlace ActivistListPlace = {23, 353, 250, 40, control::ActivistList};

// The codes of StateBox in their order (not sorted).
inline constexpr const char* StateCodes[55] = {
    "AL", "AK", "AS", "AR", "AZ", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "GU", "HI",
    "ID", "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO",
    "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA", "PR",
    "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "VI", "WA", "WV", "WI", "WY",
};

// The honorific buttons: the button with id HonorificButtonFirst + digit stands for "hon" digit.
inline constexpr int HonorificCount = 5;
inline constexpr int HonorificButtonLast = control::HonorificButtonFirst + HonorificCount - 1;

using ActivistField = char (Activist::*)[ActivistFieldSize];

// The edits of the form and the fields of CurrentActivist they fill.
struct FieldControl {
    int Id;
    ActivistField Field;
};
inline constexpr FieldControl FieldControls[] = {
    {control::EmailBox, &Activist::email}, {control::FirstBox, &Activist::first},
    {control::LastBox, &Activist::last},   {control::AddrBox, &Activist::addr},
    {control::AptBox, &Activist::apt},     {control::CityBox, &Activist::city},
    {control::ZipBox, &Activist::zip5},    {control::PhoneBox, &Activist::phone},
};

// The Tab cycle of the edits, forward; Shift+Tab walks it backward. StateBox, the buttons and
// the list are outside it.
inline constexpr int TabCycle[] = {
    control::EmailBox, control::FirstBox, control::LastBox, control::AddrBox,
    control::AptBox,   control::CityBox,  control::ZipBox,  control::PhoneBox,
};

// A record's values in the order a save writes them.
struct RecordValue {
    const char* Name;
    ActivistField Field;
};
inline constexpr RecordValue RecordValues[] = {
    {"hon", &Activist::hon},     {"first", &Activist::first}, {"last", &Activist::last},
    {"addr", &Activist::addr},   {"apt", &Activist::apt},     {"city", &Activist::city},
    {"state", &Activist::state}, {"zip5", &Activist::zip5},   {"phone", &Activist::phone},
};
