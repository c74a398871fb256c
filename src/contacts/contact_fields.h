// The contact form's fields: the honorific buttons, the edits and the fields of CurrentActivist
// they fill, and the edits' Tab cycle.
#pragma once

#include "model/activist.h"
#include "model/honorifics.h"
#include "platform/command_ids.h"

// The honorific buttons: the button with id HonorificButtonFirst + digit stands for "hon" digit.
inline constexpr int HonorificButtonLast = control::HonorificButtonFirst + HonorificCount - 1;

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
