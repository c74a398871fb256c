// The child controls of the main window's pages, one table per page in creation order, finding
// a control, and each page's teardown (which destroys what its table creates).
#pragma once
#include <windows.h>

#include <cstdint>

#include "platform/command_ids.h"
#include "platform/control_table.h"

namespace page_style {
inline constexpr DWORD Push = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
inline constexpr DWORD Radio = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
inline constexpr DWORD CheckBox = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
inline constexpr DWORD TextBox =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL;
inline constexpr DWORD Edit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
inline constexpr DWORD StateList =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
inline constexpr DWORD ActivistList = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_HASSTRINGS |
                                      LBS_NOINTEGRALHEIGHT | LBS_DISABLENOSCROLL;
inline constexpr DWORD ClientEdge = WS_EX_CLIENTEDGE;
} // namespace page_style

inline constexpr char SuperEditClassName[] = "SUPEREDITCLASS";

// The push buttons of each information page.
struct InfoButtonRow {
    int32_t Kind; // InfoKindValue
    ControlRow Button;
};
inline constexpr InfoButtonRow InfoButtons[] = {
    {InfoThanks,
     {"Donate10Button", control::Donate10Button, "button", "Donate $10", page_style::Push, 0, 23,
      363, 160, 25, 0}},
    {InfoThanks,
     {"Donate25Button", control::Donate25Button, "button", "Donate $25", page_style::Push, 0, 223,
      363, 160, 25, 0}},
    {InfoThanks,
     {"Donate100Button", control::Donate100Button, "button", "Donate $100", page_style::Push, 0,
      423, 363, 160, 25, 0}},
    {InfoUpgrade,
     {"OkButton", control::OkButton, "button", "OK", page_style::Push, 0, 308, 363, 160, 25, 0}},
    {InfoWeblink,
     {"OkButton", control::OkButton, "button", "OK", page_style::Push, 0, 308, 363, 160, 25, 0}},
    {InfoForward,
     {"OkButton", control::OkButton, "button", "OK", page_style::Push, 0, 308, 363, 160, 25, 0}},
    {InfoDonate,
     {"Donate10Button", control::Donate10Button, "button", "Donate $10", page_style::Push, 0, 23,
      163, 160, 25, 0}},
    {InfoDonate,
     {"Donate25Button", control::Donate25Button, "button", "Donate $25", page_style::Push, 0, 223,
      163, 160, 25, 0}},
    {InfoDonate,
     {"Donate100Button", control::Donate100Button, "button", "Donate $100", page_style::Push, 0,
      423, 163, 160, 25, 0}},
    {InfoDonate,
     {"CopyAddressButton", control::CopyAddressButton, "button", "Copy Address To Clipboard",
      page_style::Push, 0, 223, 283, 250, 25, 0}},
};

// The terms box of the terms page and of the installation page.
inline constexpr ControlRow TermsBoxRow = {"TermsBox",
                                           control::TermsBox,
                                           "edit",
                                           "",
                                           page_style::TextBox,
                                           page_style::ClientEdge,
                                           258,
                                           48,
                                           325,
                                           300,
                                           0};

// The activist list, the last control of the action page and of the contact page.
inline constexpr ControlRow ActivistListRow = {"ActivistList",
                                               control::ActivistList,
                                               "LISTBOX",
                                               "",
                                               page_style::ActivistList,
                                               page_style::ClientEdge,
                                               23,
                                               353,
                                               250,
                                               40,
                                               0};

inline constexpr int CommentsLimit = 4999;

// Recipient box k (1..5) has id RecipientBox[k - 1]. Only the boxes of entries whose caption
// does not begin with '0' are created, one under the other from the row's place, RecipientStep
// apart; their caption is the entry's.
inline constexpr int RecipientStep = 20;
inline constexpr ControlRow RecipientBoxRow(int k) {
    return {"RecipientBox",
            control::RecipientBox[k],
            "button",
            "",
            page_style::CheckBox,
            0,
            308,
            253,
            280,
            25,
            0};
}

// The action page.
inline constexpr ControlRow ActionControls[] = {
    {"CommentsBox", control::CommentsBox, "edit", "", page_style::TextBox, page_style::ClientEdge,
     23, 123, 550, 100, CommentsLimit},
    {"FriendsBox", control::FriendsBox, "edit", "", page_style::TextBox, page_style::ClientEdge, 23,
     253, 250, 70, 0},
    RecipientBoxRow(0),
    RecipientBoxRow(1),
    RecipientBoxRow(2),
    RecipientBoxRow(3),
    RecipientBoxRow(4),
    {"YesButton", control::YesButton, "button", "YES", page_style::Radio, 0, 308, 98, 100, 25, 0},
    {"NoButton", control::NoButton, "button", "NO", page_style::Radio, 0, 408, 98, 100, 25, 0},
    {"SubmitButton", control::SubmitButton, "button", "Submit Your Vote", page_style::Push, 0, 308,
     363, 160, 25, 0},
    ActivistListRow,
};

// The contact setup page.
inline constexpr ControlRow ContactControls[] = {
    {"EmailBox", control::EmailBox, SuperEditClassName, "", page_style::Edit,
     page_style::ClientEdge, 73, 128, 235, 25, 127},
    {"Mr.", 211, "button", "Mr.", page_style::Radio, 0, 323, 128, 45, 25, 0},
    {"Mrs.", 212, "button", "Mrs.", page_style::Radio, 0, 368, 128, 52, 25, 0},
    {"Ms.", 213, "button", "Ms.", page_style::Radio, 0, 420, 128, 47, 25, 0},
    {"Miss", 214, "button", "Miss", page_style::Radio, 0, 467, 128, 55, 25, 0},
    {"Dr.", 215, "button", "Dr.", page_style::Radio, 0, 522, 128, 45, 25, 0},
    {"FirstBox", control::FirstBox, SuperEditClassName, "", page_style::Edit,
     page_style::ClientEdge, 73, 168, 150, 25, 127},
    {"LastBox", control::LastBox, SuperEditClassName, "", page_style::Edit, page_style::ClientEdge,
     283, 168, 150, 25, 127},
    {"AddrBox", control::AddrBox, SuperEditClassName, "", page_style::Edit, page_style::ClientEdge,
     73, 208, 150, 25, 127},
    {"AptBox", control::AptBox, SuperEditClassName, "", page_style::Edit, page_style::ClientEdge,
     283, 208, 50, 25, 16},
    {"CityBox", control::CityBox, SuperEditClassName, "", page_style::Edit, page_style::ClientEdge,
     418, 208, 150, 25, 127},
    {"ZipBox", control::ZipBox, SuperEditClassName, "", page_style::Edit, page_style::ClientEdge,
     283, 248, 60, 25, 5},
    {"PhoneBox", control::PhoneBox, SuperEditClassName, "", page_style::Edit,
     page_style::ClientEdge, 418, 248, 150, 25, 16},
    {"AddUpdateButton", control::AddUpdateButton, "button", "Add / Update", page_style::Push, 0, 23,
     288, 140, 25, 0},
    {"ClearButton", control::ClearButton, "button", "Clear", page_style::Push, 0, 223, 288, 140, 25,
     0},
    {"DeleteButton", control::DeleteButton, "button", "Delete", page_style::Push, 0, 423, 288, 140,
     25, 0},
    {"StateBox", control::StateBox, "combobox", "Combobox01", page_style::StateList, 0, 73, 248, 50,
     150, 0},
    ActivistListRow,
};

// The installation page's two buttons; the terms box beside them is the one of the terms page.
// The page is made once and never torn down.
inline constexpr ControlRow InstallControls[] = {
    {"InstallButton", control::InstallButton, "button", "Install / Upgrade the Program Now",
     page_style::Push, 0, 23, 363, 300, 25, 0},
    {"QuitButton", control::QuitButton, "button", "Quit", page_style::Push, 0, 423, 363, 160, 25,
     0},
};

// A child control of the main window by id (nullptr when the page has none).
HWND PageControl(int id);
void DestroyInfoControls();
void DestroyActionControls();
void DestroyContactControls();
