#include "contacts/contact_page.h"

#include <cstring>
#include <initializer_list>
#include <iterator>

#include "contacts/activist_list.h"
#include "contacts/contact_fields.h"
#include "model/activist.h"
#include "model/honorifics.h"
#include "model/state_codes.h"
#include "platform/command_ids.h"
#include "platform/control_table.h"
#include "platform/registry.h"
#include "state/program_state.h"
#include "text/web_text.h"
#include "window/commands.h"
#include "window/keyboard_cycle.h"
#include "window/page_controls.h"

void CmdSetupContacts(int /*command*/) {
    if (pages.PageMode == PageContacts)
        return;
    pages.PageMode = PageContacts;
    DestroyActionControls();
    SendCommand(command::CmdShowPage);
    InvalidateRect(mainWindow.Window, nullptr, TRUE);
}

namespace {
// Selects the first state code that begins with text; with none, the selection stays.
void SelectState(HWND window, const char* text) {
    size_t length = strlen(text);
    // The index serves for both the table and the box, which is filled in table order: "CO"
    // selects index 6. A text of length 0 matches at index 0.
    for (int index = 0; index < static_cast<int>(std::size(StateCodes)); ++index)
        if (strncmp(StateCodes[index], text, length) == 0) {
            SendDlgItemMessageA(window, control::StateBox, CB_SETCURSEL, index, 0);
            return;
        }
}

// Shows a value of the record: its edit's text, the honorific's button or the state's code.
void ShowValue(HWND window, ActivistField field, const char* value) {
    if (field == &Activist::hon) {
        // The subtraction is kept unsigned so that one comparison rejects both ends: '2' gives 2
        // and checks the third button, while an empty value wraps to a huge number and leaves the
        // buttons alone.
        unsigned digit = static_cast<unsigned char>(value[0]) - '0';
        if (digit < HonorificCount)
            CheckRadioButton(window, control::HonorificButtonFirst, HonorificButtonLast,
                             control::HonorificButtonFirst + static_cast<int>(digit));
        return;
    }
    if (field == &Activist::state) {
        SelectState(window, value);
        return;
    }
    for (const FieldControl& edit : FieldControls)
        if (edit.Field == field)
            SetDlgItemTextA(window, edit.Id, value);
}

void CreateContactControl(const ControlRow& row, HWND window) {
    if (row.Id == control::ActivistList) {
        // The current activist's record, named by "last", and the list that shows it.
        Activist& activist = contacts.CurrentActivist;
        if (ReadUserValue(ActivistsKeyPath, nullptr, "last", activist.email) == 0 &&
            CheckEmailFormat(activist.email) == 0) {
            memcpy(contacts.LoadedEmail, activist.email, sizeof contacts.LoadedEmail);
            LoadActivist(activist.email, window);
        }
        FillActivistList(CreateActivistList(row, window));
        return;
    }
    HWND control = CreateNamedControl(row, window);
    if (row.Id == control::EmailBox)
        SetFocus(control);
    else if (row.Id == control::HonorificButtonFirst)
        SendMessageA(control, BM_SETCHECK, BST_CHECKED, 0);
    else if (row.Id == control::StateBox)
        for (const char* code : StateCodes)
            SendMessageA(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(code));
}
} // namespace

void BuildContactPage() {
    HWND window = mainWindow.Window;
    DestroyInfoControls();
    for (const ControlRow& row : ContactControls)
        CreateContactControl(row, window);
}

// Each value is read into its field (a failed read keeps the field) and, where the contact form
// is on the page, shown. The record's key is opened once: each registry call is a round trip to
// the system, and the action page loads the record every time it is built.
int LoadActivist(const char* address, HWND window) {
    if (address[0] == '\0')
        return 0;
    if (CheckEmailFormat(address) != 0)
        return 1;
    Activist& activist = contacts.CurrentActivist;
    const bool formShown = GetDlgItem(window, control::EmailBox) != nullptr;
    if (formShown)
        SetDlgItemTextA(window, control::EmailBox, address);
    KeyOwner record;
    const bool opened = OpenUserKey(RecordPrefix, address, record) == ERROR_SUCCESS;
    for (const RecordValue& value : RecordValues) {
        char(&field)[ActivistFieldSize] = activist.*value.Field;
        if (opened)
            ReadKeyValue(record.get(), value.Name, field);
        if (formShown)
            ShowValue(window, value.Field, field);
    }
    WriteUserValue(ActivistsKeyPath, nullptr, "last", address);
    contacts.ContactLoaded = 1;
    return 0;
}

// Empties the controls only: CurrentActivist, LoadedEmail and the stored record keep their values.
void ClearContactForm(HWND window) {
    for (int id : {control::EmailBox, control::FirstBox, control::LastBox, control::AddrBox,
                   control::AptBox, control::CityBox})
        SetDlgItemTextA(window, id, "");
    // An index of -1 removes the selection, and Add / Update then asks for a state.
    SendDlgItemMessageA(window, control::StateBox, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetDlgItemTextA(window, control::ZipBox, "");
    SetDlgItemTextA(window, control::PhoneBox, "");
    CheckRadioButton(window, control::HonorificButtonFirst, HonorificButtonLast,
                     control::HonorificButtonFirst);
}
