#include "window/menu_items.h"

#include "model/action_slots.h"
#include "model/activist.h"
#include "platform/registry.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "text/web_text.h"

namespace {

HMENU ActionsPopup() {
    if (mainWindow.ActionsPopup)
        return mainWindow.ActionsPopup;
    return mainWindow.Window ? GetSubMenu(GetMenu(mainWindow.Window), 0) : nullptr;
}

} // namespace

int SetActionMenuItem(int position, const char* label, int state) {
    char text[MenuLabelSize] = {};
    MENUITEMINFOA item{};
    item.cbSize = sizeof item;
    // Windows 95 keeps the resource labels: only the state is read and written there.
    const bool withLabel = !mainWindow.IsWindows95;
    item.fMask = MIIM_STATE | (withLabel ? MIIM_TYPE : 0u);
    item.dwTypeData = text;
    item.cch = sizeof text;
    HMENU popup = ActionsPopup();
    const UINT at = static_cast<UINT>(position);
    if (!popup || !GetMenuItemInfoA(popup, at, TRUE, &item))
        return -1;
    if (state >= 0)
        item.fState = static_cast<UINT>(state);
    // Only text items carry a label (the popup's separator keeps its type).
    if (withLabel && (item.fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)) == 0) {
        if (label)
            FormatText(text, "%d: %s", position + 1, label); // a long title is cut to the buffer
        item.dwTypeData = text;
    } else {
        item.fMask = MIIM_STATE;
    }
    SetMenuItemInfoA(popup, at, TRUE, &item);
    return static_cast<int>(item.fState);
}

bool HasVoted(const char* address, const char* code) {
    if (!address || !address[0])
        return false;
    // Only a checked address names a record; a rejected one typed in the form creates no key.
    if (CheckEmailFormat(address) != 0)
        return false;
    char subs[KeyPathLimit + 1];
    int length = FormatText(subs, "%s%s\\subs", RecordPrefix, address);
    if (length < 0 || length > KeyPathLimit)
        return false; // cannot name a record: not voted
    return FindValueIndex(HKEY_CURRENT_USER, subs, code) >= 0;
}

int RefreshActionMenuItem(const char* address, const char* code, int position, const char* title) {
    int state = HasVoted(address, code) ? 3 : 0;
    SetActionMenuItem(position, title, state);
    return state;
}

void RefreshAllActionMenuItems() {
    for (int i = 0; i < SlotTotal; ++i)
        RefreshActionMenuItem(contacts.CurrentActivist.email, slots.Slot[i].QuestionCode, i,
                              slots.Slot[i].Title);
}
