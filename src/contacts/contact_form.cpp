#include "contacts/contact_form.h"

#include <cstring>
#include <iterator>

#include "contacts/contact_fields.h"
#include "model/honorifics.h"
#include "model/state_codes.h"
#include "contacts/contact_page.h"
#include "model/activist.h"
#include "model/installation.h"
#include "model/long_texts.h"
#include "platform/command_ids.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "text/text_routines.h"
#include "text/web_text.h"
#include "window/commands.h"
#include "window/menu_items.h"
#include "window/tray.h"

namespace {

namespace text {
constexpr char EmailFormatError[] = "Email format error.";
constexpr char ZipDigits[] = "Not enough digits in zip code.";
constexpr char EmailRequired[] = "Email address is required.";
constexpr char EmailInvalid[] = "Not a valid email format";
constexpr char FirstRequired[] = "First name is required.";
constexpr char LastRequired[] = "Last name is required.";
constexpr char StreetRequired[] = "Street address is required.";
constexpr char CityRequired[] = "City is required.";
constexpr char ZipRequired[] = "Zip code is required.";
constexpr char StateRequired[] = "You haven't selected your state.";
constexpr char StoreFailed[] = " failed to store correctly";
constexpr char Updated[] = "Contact information for %s has been updated.";
constexpr char NothingToDelete[] =
    "Delete needs a valid email address in the form.  Click the entry to delete in the list "
    "first.";
} // namespace text

// Reads a control's whole text, up to 127 characters, into its field.
void ReadField(int id, char (&field)[ActivistFieldSize]) {
    if (GetDlgItemTextA(mainWindow.Window, id, field, ActivistFieldSize) == 0)
        field[0] = '\0';
}

HWND ActivistListWindow() {
    return GetDlgItem(mainWindow.Window, control::ActivistList);
}

// A record goes in two steps: its "subs" key first, then the record key, which only then has
// no subkeys. Only a checked address names a key.
void DeleteRecord(const char* address) {
    if (CheckEmailFormat(address) != 0)
        return;
    char subs[ActivistFieldSize + 8];
    FormatText(subs, "%s\\subs", address);
    DeleteUserKey(RecordPrefix, subs);
    DeleteUserKey(RecordPrefix, address);
}

// The list's text at index, when it fits a field.
bool ListEntry(HWND list, int index, char (&entry)[ActivistFieldSize]) {
    LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR || length >= ActivistFieldSize)
        return false;
    char text[ActivistFieldSize] = {};
    if (SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text)) == LB_ERR)
        return false;
    memcpy(entry, text, sizeof entry);
    return true;
}

struct RequiredField {
    int Id;
    ActivistField Field;
    const char* Message;
};
// Add / Update's checks after the address, in their order.
constexpr RequiredField RequiredFields[] = {
    {control::FirstBox, &Activist::first, text::FirstRequired},
    {control::LastBox, &Activist::last, text::LastRequired},
    {control::AddrBox, &Activist::addr, text::StreetRequired},
    {control::CityBox, &Activist::city, text::CityRequired},
    {control::ZipBox, &Activist::zip5, text::ZipRequired},
};

// Reads the form into CurrentActivist with its checks in order; false after the first failing
// check has shown its message.
bool ReadCheckedForm() {
    HWND window = mainWindow.Window;
    Activist& activist = contacts.CurrentActivist;
    ReadField(control::EmailBox, activist.email);
    if (activist.email[0] == '\0') {
        ShowMessage(text::EmailRequired);
        return false;
    }
    // The address names a registry key and a folder: only a checked one goes on.
    if (CheckEmailFormat(activist.email) != 0) {
        ShowMessage(text::EmailInvalid);
        return false;
    }
    contacts.EmailChanged = CompareText(contacts.LoadedEmail, activist.email) != 0;
    for (const RequiredField& required : RequiredFields) {
        char(&field)[ActivistFieldSize] = activist.*required.Field;
        ReadField(required.Id, field);
        if (field[0] == '\0') {
            ShowMessage(required.Message);
            return false;
        }
    }
    for (int digit = 0; digit < HonorificCount; ++digit)
        if (IsDlgButtonChecked(window, control::HonorificButtonFirst + digit) == BST_CHECKED) {
            activist.hon[0] = static_cast<char>('0' + digit);
            activist.hon[1] = '\0';
        }
    ReadField(control::AptBox, activist.apt);
    ReadField(control::PhoneBox, activist.phone);
    LRESULT state = SendDlgItemMessageA(window, control::StateBox, CB_GETCURSEL, 0, 0);
    if (state < 0 || state >= static_cast<LRESULT>(std::size(StateCodes))) {
        ShowMessage(text::StateRequired);
        return false;
    }
    CopyText(activist.state, StateCodes[state]);
    return true;
}

// Writes the record's values and then "last"; false after the first failing write has shown
// its message.
bool StoreRecord(const Activist& activist) {
    char message[ActivistFieldSize + sizeof text::StoreFailed];
    for (const RecordValue& value : RecordValues)
        if (WriteUserValue(RecordPrefix, activist.email, value.Name, activist.*value.Field) != 0) {
            FormatText(message, "%s%s", value.Name, text::StoreFailed);
            ShowMessage(message);
            return false;
        }
    if (WriteUserValue(ActivistsKeyPath, nullptr, "last", activist.email) != 0) {
        FormatText(message, "%s%s", activist.email, text::StoreFailed);
        ShowMessage(message);
        return false;
    }
    return true;
}

void ConfirmSave(const char* address) {
    HWND window = mainWindow.Window;
    char confirmation[4096];
    FormatText(confirmation, text::Updated, address);
    if (mainWindow.FirstRunStage == 1) {
        mainWindow.FirstRunStage = 2;
        SetForegroundWindow(window);
        AppendText(confirmation, FirstRunText);
        ShowMessage(confirmation);
        SendCommand(command::CmdRefreshMenu); // the first feed; its page shows the last welcome
    } else {
        ShowMessage(confirmation);
        RefreshAllActionMenuItems();
    }
}

// The folder that receives the activist's saved comments.
void CreateActivistFolder(const char* address) {
    if (CheckEmailFormat(address) != 0)
        return;
    char folder[sizeof InstallFolder + 1 + ActivistFieldSize];
    FormatText(folder, "%s\\%s", InstallFolder, address);
    CreateDirectoryA(folder, nullptr);
}

} // namespace

void OnContactFieldLostFocus(int controlId) {
    RestartAutoHide();
    const FieldControl* found = nullptr;
    for (const FieldControl& field : FieldControls)
        if (field.Id == controlId)
            found = &field;
    if (!found)
        return;
    HWND window = mainWindow.Window;
    char(&field)[ActivistFieldSize] = contacts.CurrentActivist.*found->Field;
    char scratch[ActivistFieldSize];
    ReadField(controlId, field);
    if (controlId == control::EmailBox) {
        LowerCaseCopy(field, scratch);
        TrimBlanks(field, scratch);
        if (field[0] == '\0')
            return;
        SetDlgItemTextA(window, controlId, field);
        if (CheckEmailFormat(field) != 0)
            ShowMessage(text::EmailFormatError);
        return;
    }
    TrimBlanks(field, scratch);
    SetDlgItemTextA(window, controlId, field);
    if (controlId == control::ZipBox && CheckZip5(field) != 0)
        ShowMessage(text::ZipDigits);
}

void OnAddUpdateButton(int /*controlId*/) {
    RestartAutoHide();
    if (!ReadCheckedForm())
        return;
    Activist& activist = contacts.CurrentActivist;
    HWND list = ActivistListWindow();
    // With the list full, the form's record takes the highlighted one's place.
    if (SendMessageA(list, LB_GETCOUNT, 0, 0) == 2) {
        if (contacts.EmailChanged && contacts.LoadedEmail[0])
            DeleteRecord(contacts.LoadedEmail);
        LRESULT highlighted = SendMessageA(list, LB_GETCURSEL, 0, 0);
        if (highlighted != LB_ERR)
            SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(highlighted), 0);
    }
    CopyText(contacts.LoadedEmail, activist.email);
    if (!StoreRecord(activist))
        return;
    LPARAM address = reinterpret_cast<LPARAM>(activist.email);
    if (SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), address) == LB_ERR) {
        LRESULT added = SendMessageA(list, LB_ADDSTRING, 0, address);
        if (added >= 0)
            SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(added), 0);
    }
    ConfirmSave(activist.email);
    CreateActivistFolder(activist.email);
    contacts.ContactLoaded = 1;
}

void OnClearButton(int /*controlId*/) {
    RestartAutoHide();
    ClearContactForm(mainWindow.Window);
}

// Delete acts on the record in the form: the registry record of its address and that address's
// list entry, found by its text. An address typed and never saved deletes at most its own
// (unlisted) record and leaves the list alone; either way the first listed record then becomes
// current, so the list, "last" and the form agree again.
void OnDeleteButton(int /*controlId*/) {
    RestartAutoHide();
    HWND window = mainWindow.Window;
    Activist& activist = contacts.CurrentActivist;
    if (CheckEmailFormat(activist.email) != 0) {
        ShowMessage(text::NothingToDelete);
        return;
    }
    DeleteRecord(activist.email);
    HWND list = ActivistListWindow();
    LRESULT entry = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(activist.email));
    if (entry != LB_ERR)
        SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(entry), 0);
    LRESULT left = SendMessageA(list, LB_GETCOUNT, 0, 0);
    if (left <= 0) {
        DeleteUserValue(ActivistsKeyPath, "last");
        activist.email[0] = '\0';
        contacts.ContactLoaded = 0;
        ClearContactForm(window);
        return;
    }
    // The deleted address must not stay current, or a later lookup would create its key again.
    if (!ListEntry(list, 0, activist.email))
        activist.email[0] = '\0';
    if (CheckEmailFormat(activist.email) != 0)
        return;
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    WriteUserValue(ActivistsKeyPath, nullptr, "last", activist.email);
    LoadActivist(activist.email, window);
    RefreshAllActionMenuItems();
}
