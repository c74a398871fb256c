#include "platform/control_table.h"


HWND CreateControl(const ControlRow& row, HWND parent) {
    // SUPEREDITCLASS is registered with the program's instance, so its windows are created
    // with it: the instance the parent was created with.
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
    if (!instance)
        instance = GetModuleHandleA(nullptr);
    HWND control = CreateWindowExA(
        row.ExStyle, row.ClassName, row.Text, row.Style, row.X, row.Y, row.Width, row.Height,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.Id)), instance, nullptr);
    if (control && row.TextLimit > 0)
        SendMessageA(control, EM_LIMITTEXT, static_cast<WPARAM>(row.TextLimit), 0);
    return control;
}
