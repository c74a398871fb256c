/*
 * Registers an edit class that behaves like the system's but moves the focus through TabCycle on
 * Tab. RegisterSuperEditClass must run before the contact page is built, because the page's edits
 * are created by this class name; SuperEditProc passes everything except the Tab key press to the
 * saved system procedure.
 */
#include "contacts/super_edit.h"

#include <iterator>

#include "contacts/contact_fields.h"
#include "window/page_controls.h"
#include "state/program_state.h"

void RegisterSuperEditClass(HINSTANCE instance) {
    WNDCLASSEXA editClass{};
    editClass.cbSize = sizeof editClass;
    if (!GetClassInfoExA(nullptr, "edit", &editClass))
        return;
    mainWindow.SystemEditProc = editClass.lpfnWndProc;
    editClass.lpfnWndProc = SuperEditProc;
    editClass.hInstance = instance;
    editClass.lpszClassName = SuperEditClassName;
    RegisterClassExA(&editClass);
}

namespace {
// The field after (or, going back, before) id in the cycle; 0 for an edit outside it.
int NextInCycle(int id, bool backward) {
    constexpr int count = static_cast<int>(std::size(TabCycle));
    // Going back adds count - 1 instead of subtracting 1, which keeps the index from turning
    // negative: with 8 edits, EmailBox at 0 gives 7, PhoneBox, and forward from 7 gives 0.
    for (int index = 0; index < count; ++index)
        if (TabCycle[index] == id)
            return TabCycle[(index + (backward ? count - 1 : 1)) % count];
    return 0;
}
} // namespace

LRESULT CALLBACK SuperEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN && wParam == VK_TAB) {
        bool backward = GetKeyState(VK_SHIFT) < 0;
        if (int next = NextInCycle(GetDlgCtrlID(edit), backward))
            SetFocus(GetDlgItem(GetParent(edit), next));
        return 0;
    }
    WNDPROC system = mainWindow.SystemEditProc;
    return system ? CallWindowProcA(system, edit, message, wParam, lParam)
                  : DefWindowProcA(edit, message, wParam, lParam);
}
