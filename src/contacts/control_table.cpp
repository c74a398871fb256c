#include "contacts/control_table.h"

#include "shell/main_window.h"

HWND CreateControl(const ControlRow& row, HWND parent) {
    // SUPEREDITCLASS is registered with the program's instance, so its windows are created
    // with it.
    HINSTANCE instance = mainWindow.Instance ? mainWindow.Instance : GetModuleHandleA(nullptr);
    HWND control = CreateWindowExA(
        row.ExStyle, row.ClassName, row.Text, row.Style, row.X, row.Y, row.Width, row.Height,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.Id)), instance, nullptr);
    if (control && row.TextLimit > 0)
        SendMessageA(control, EM_LIMITTEXT, static_cast<WPARAM>(row.TextLimit), 0);
    return control;
}
