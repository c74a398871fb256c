#include "window/page_controls.h"

#include <iterator>

#include "state/program_state.h"
#include "window/keyboard_cycle.h"

namespace {

// The control and the hidden label that names it.
void DestroyControl(int id) {
    if (HWND control = PageControl(id))
        DestroyWindow(control);
    if (HWND label = PageControl(FieldLabelId(id)))
        DestroyWindow(label);
}

template <size_t N> void DestroyControls(const ControlRow (&rows)[N]) {
    for (const ControlRow& row : rows)
        DestroyControl(row.Id);
}

} // namespace

HWND PageControl(int id) {
    return mainWindow.Window ? GetDlgItem(mainWindow.Window, id) : nullptr;
}

// Every button any information page has (each id once), and the terms box.
void DestroyInfoControls() {
    for (size_t i = 0; i < std::size(InfoButtons); ++i) {
        int id = InfoButtons[i].Button.Id;
        bool earlier = false;
        for (size_t k = 0; k < i; ++k)
            earlier = earlier || InfoButtons[k].Button.Id == id;
        if (!earlier)
            DestroyControl(id);
    }
    DestroyControl(TermsBoxRow.Id);
}

void DestroyActionControls() {
    DestroyControls(ActionControls);
}

// On the action page there is nothing of the contact page to remove; the activist list there is
// the action page's own.
void DestroyContactControls() {
    if (pages.PageMode == PageAction)
        return;
    DestroyControls(ContactControls);
}
