#include "window/terms_box.h"

#include "model/long_texts.h"
#include "platform/control_table.h"
#include "state/program_state.h"
#include "window/page_controls.h"

HWND CreateTermsBox() {
    HWND box = CreateControl(TermsBoxRow, mainWindow.Window);
    if (!box)
        return nullptr;
    SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(mainWindow.FontTerms.get()), TRUE);
    pages.TermsEditOriginal = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TermsEditProc)));
    SetWindowTextA(box, TermsText);
    return box;
}

// The terms can be read, scrolled, selected and copied, but typing, cutting and pasting do not
// reach the box (Tab still moves on; Delete and Undo change only the displayed copy).
LRESULT CALLBACK TermsEditProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CUT || message == WM_PASTE)
        return 0;
    if (message == WM_CHAR && wParam != '\t')
        return 0;
    if (!pages.TermsEditOriginal)
        return DefWindowProcA(box, message, wParam, lParam);
    return CallWindowProcA(pages.TermsEditOriginal, box, message, wParam, lParam);
}
