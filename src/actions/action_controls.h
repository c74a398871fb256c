// The action page's controls and the places of its recipient boxes.
#pragma once
#include <windows.h>

#include "platform/command_ids.h"
#include "platform/control_table.h"

namespace action_style {
// Without ES_AUTOHSCROLL a multiline edit wraps long lines at its own width, and ES_AUTOVSCROLL
// lets typing go on below the last visible line.
inline constexpr DWORD TextBox = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL;
inline constexpr DWORD TextBoxEx = WS_EX_CLIENTEDGE;
inline constexpr DWORD CheckBox = WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX;
// Auto radio buttons clear each other when clicked, so YES and NO cannot both be set. The page
// sets neither when it is built, so the user has to choose.
inline constexpr DWORD Radio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
inline constexpr DWORD Push = WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON;
} // namespace action_style

// One less than the 5000 bytes of CommentsSize, so that a full box and its terminator still fit a
// slot's comments buffer.
inline constexpr int CommentsLimit = 4999;

inline constexpr ControlRow CommentsBoxRow = {"CommentsBox",
                                              control::CommentsBox,
                                              "edit",
                                              "",
                                              action_style::TextBox,
                                              action_style::TextBoxEx,
                                              23,
                                              123,
                                              550,
                                              100,
                                              CommentsLimit};
// The last field is 0, where CommentsBox has CommentsLimit: this text goes into a block allocated
// for its actual length, not into a fixed buffer.
inline constexpr ControlRow FriendsBoxRow = {"FriendsBox",
                                             control::FriendsBox,
                                             "edit",
                                             "",
                                             action_style::TextBox,
                                             action_style::TextBoxEx,
                                             23,
                                             253,
                                             250,
                                             70,
                                             0};
// YES spans 308 to 408 and NO starts at 408, so moving or widening one means moving the other.
inline constexpr ControlRow YesButtonRow = {
    "YesButton", control::YesButton, "button", "YES", action_style::Radio, 0, 308, 98, 100, 25, 0};
inline constexpr ControlRow NoButtonRow = {
    "NoButton", control::NoButton, "button", "NO", action_style::Radio, 0, 408, 98, 100, 25, 0};
inline constexpr ControlRow SubmitButtonRow = {"SubmitButton",
                                               control::SubmitButton,
                                               "button",
                                               "Submit Your Vote",
                                               action_style::Push,
                                               0,
                                               308,
                                               363,
                                               160,
                                               25,
                                               0};

// Recipient box k (1..5) has id RecipientBox[k - 1]; the boxes created stand one under the
// other from RecipientTop, RecipientStep apart. Their caption is the entry's.
inline constexpr int RecipientLeft = 308;
// The same top as FriendsBox, so the recipient column starts level with it.
inline constexpr int RecipientTop = 253;
// Only a box that is shown uses up a step. With all five the tops are 253, 273, 293, 313 and 333,
// and the last ends at 333 + 25 = 358, just above SubmitButton at 363. If the second is left out,
// the third stands at 273.
inline constexpr int RecipientStep = 20;
inline constexpr int RecipientWidth = 280;
inline constexpr int RecipientHeight = 25;
