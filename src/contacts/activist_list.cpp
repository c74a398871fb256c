/*
 * Shows the stored activist addresses in a list box and turns a click on one into a change of the
 * current activist. CreateActivistList puts ActivistListProc in front of the box's own procedure;
 * FillActivistList then adds the entries and highlights the one equal to
 * contacts.CurrentActivist.email, so that field has to be set before. On a button release the
 * highlighted address goes into contacts, LoadActivist fills in the rest of the record, and the
 * message still reaches the box.
 */
#include "contacts/activist_list.h"

#include <cstring>

#include "contacts/activist_store.h"
#include "platform/control_table.h"
#include "contacts/contact_page.h"
#include "model/activist.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "text/web_text.h"
#include "window/menu_items.h"

HWND CreateActivistList(const ControlRow& row, HWND parent) {
    HWND list = CreateControl(row, parent);
    if (!list)
        return nullptr;
    // The call returns the procedure it replaces. PassOn needs it, as the box does its drawing and
    // selecting there.
    LONG_PTR own =
        SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ActivistListProc));
    contacts.ListBoxProc = reinterpret_cast<WNDPROC>(own);
    return list;
}

void FillActivistList(HWND list) {
    ActivistListing listed = ListActivists();
    for (int index = 0; index < listed.Count && index < 2; ++index) {
        listed.Address[index][ActivistFieldSize - 1] = '\0';
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(listed.Address[index]));
    }
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT index = 0; index < count; ++index) {
        char entry[ActivistFieldSize] = {};
        LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
        // LB_GETTEXTLEN leaves out the terminator, so 127 characters still fit entry; LB_GETTEXT
        // takes no buffer size and would overrun it with more.
        if (length < 0 || length >= ActivistFieldSize)
            continue;
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(entry));
        if (strcmp(entry, contacts.CurrentActivist.email) == 0) {
            SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            return;
        }
    }
}

namespace {
LRESULT PassOn(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC own = contacts.ListBoxProc;
    return own ? CallWindowProcA(own, list, message, wParam, lParam)
               : DefWindowProcA(list, message, wParam, lParam);
}

// The highlighted entry becomes the current activist, here and in the actions menu.
void TakeHighlightedEntry(HWND list) {
    if (SendMessageA(list, LB_GETCOUNT, 0, 0) == LB_ERR)
        return;
    LRESULT highlighted = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (highlighted == LB_ERR)
        return;
    LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(highlighted), 0);
    if (length < 0 || length >= ActivistFieldSize)
        return;
    char entry[ActivistFieldSize] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(highlighted),
                 reinterpret_cast<LPARAM>(entry));
    if (CheckEmailFormat(entry) != 0)
        return;
    // LoadActivist does not fill the email field, so it is set here. LoadedEmail gets the same
    // text because Add / Update compares it with the form to detect a changed address.
    CopyText(contacts.CurrentActivist.email, entry);
    CopyText(contacts.LoadedEmail, entry);
    LoadActivist(contacts.CurrentActivist.email, mainWindow.Window);
    RefreshAllActionMenuItems();
    // The action page paints the current activist's details.
    InvalidateRect(mainWindow.Window, nullptr, TRUE);
}
} // namespace

LRESULT CALLBACK ActivistListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    // The box selects on the button press, so at the release LB_GETCURSEL already gives the
    // clicked entry.
    if (message == WM_LBUTTONUP)
        TakeHighlightedEntry(list);
    return PassOn(list, message, wParam, lParam);
}
