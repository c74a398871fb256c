#include "shell/pages.h"

PagesState pages;

void CmdShowPage(int /*command*/) {}
void DestroyInfoControls() {}
void DestroyActionControls() {}
void DestroyContactControls() {}
HWND CreateTermsBox() {
    return nullptr;
}
LRESULT CALLBACK TermsEditProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(box, message, wParam, lParam);
}
LRESULT OnPaint(HWND window, WPARAM, LPARAM) {
    ValidateRect(window, nullptr);
    return 0;
}
void CmdPaste(int /*command*/) {}
void CmdCopy(int /*command*/) {}
void CmdCut(int /*command*/) {}
HWND PageControl(int /*id*/) {
    return nullptr;
}
