#include "contacts/contact_page.h"

#include <cstring>
#include <initializer_list>
#include <iterator>

#include "contacts/activist_list.h"
#include "contacts/contact_controls.h"
#include "model/activist.h"
#include "platform/command_ids.h"
#include "platform/control_table.h"
#include "platform/registry.h"
#include "state/program_state.h"
#include "text/web_text.h"
#include "window/commands.h"
#include "window/page_controls.h"

void CmdSetupContacts(int /*command*/) {
    if (pages.PageMode == PageContacts)
        return;
    pages.PageMode = PageContacts;
    DestroyActionControls();
    SendCommand(command::CmdShowPage);
    InvalidateRect(mainWindow.Window, nullptr, TRUE);
}

void BuildContactPage() {
    HWND window = mainWindow.Window;
    DestroyInfoControls();
    for (const ControlRow& row : ContactControls) {
        HWND control = CreateControl(row, window);
        if (row.Id == control::EmailBox)
            SetFocus(control);
        else if (row.Id == control::HonorificButtonFirst)
            SendMessageA(control, BM_SETCHECK, BST_CHECKED, 0);
        else if (row.Id == control::StateBox)
            for (const char* code : StateCodes)
                SendMessageA(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(code));
    }
    Activist& activist = contacts.CurrentActivist;
    if (ReadUserValue(ActivistsKeyPath, nullptr, "last", activist.email) == 0 &&
        CheckEmailFormat(activist.email) == 0) {
        memcpy(contacts.LoadedEmail, activist.email, sizeof contacts.LoadedEmail);
        LoadActivist(activist.email, window);
    }
    const ListPlace& place = ActivistListPlace;
    HWND list = CreateActivistList(place.X, place.Y, place.Width, place.Height, window, place.Id);
    FillActivistList(list);
}

namespace {
// Selects the first state code that begins with text; with none, the selection stays.
void SelectState(HWND window, const char* text) {
    size_t length = strlen(text);
    for (int index = 0; index < static_cast<int>(std::size(StateCodes)); ++index)
        if (strncmp(StateCodes[index], text, length) == 0) {
            SendDlgItemMessageA(window, control::StateBox, CB_SETCURSEL, index, 0);
            return;
        }
}

// Reads the record's value into its field (a failed read keeps the field) and shows it.
void LoadValue(const char* address, const char* name, char (&field)[ActivistFieldSize], HWND window,
               int controlId) {
    ReadUserValue(RecordPrefix, address, name, field);
    if (controlId)
        SetDlgItemTextA(window, controlId, field);
}
} // namespace

int LoadActivist(const char* address, HWND window) {
    if (address[0] == '\0')
        return 0;
    if (CheckEmailFormat(address) != 0)
        return 1;
    Activist& activist = contacts.CurrentActivist;
    SetDlgItemTextA(window, control::EmailBox, address);
    LoadValue(address, "hon", activist.hon, window, 0);
    unsigned digit = static_cast<unsigned char>(activist.hon[0]) - '0';
    if (digit < HonorificCount)
        CheckRadioButton(window, control::HonorificButtonFirst, HonorificButtonLast,
                         control::HonorificButtonFirst + static_cast<int>(digit));
    LoadValue(address, "first", activist.first, window, control::FirstBox);
    LoadValue(address, "last", activist.last, window, control::LastBox);
    LoadValue(address, "addr", activist.addr, window, control::AddrBox);
    LoadValue(address, "apt", activist.apt, window, control::AptBox);
    LoadValue(address, "city", activist.city, window, control::CityBox);
    LoadValue(address, "state", activist.state, window, 0);
    SelectState(window, activist.state);
    LoadValue(address, "zip5", activist.zip5, window, control::ZipBox);
    LoadValue(address, "phone", activist.phone, window, control::PhoneBox);
    WriteUserValue(ActivistsKeyPath, nullptr, "last", address);
    contacts.ContactLoaded = 1;
    return 0;
}

void ClearContactForm(HWND window) {
    for (int id : {control::EmailBox, control::FirstBox, control::LastBox, control::AddrBox,
                   control::AptBox, control::CityBox})
        SetDlgItemTextA(window, id, "");
    SendDlgItemMessageA(window, control::StateBox, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetDlgItemTextA(window, control::ZipBox, "");
    SetDlgItemTextA(window, control::PhoneBox, "");
    CheckRadioButton(window, control::HonorificButtonFirst, HonorificButtonLast,
                     control::HonorificButtonFirst);
}
