#include "contacts/control_table.h"

#include "shell/main_window.h"

HWND CreateControl(const ControlSpec& spec, HWND parent) {
    // SUPEREDITCLASS is registered with the program's instance, so its windows are created
    // with it.
    HINSTANCE instance = mainWindow.Instance ? mainWindow.Instance : GetModuleHandleA(nullptr);
    HWND control =
        CreateWindowExA(spec.ExStyle, spec.ClassName, spec.Text, spec.Style, spec.X, spec.Y,
                        spec.Width, spec.Height, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.Id)), instance, nullptr);
    if (control && spec.TextLimit > 0)
        SendMessageA(control, EM_LIMITTEXT, static_cast<WPARAM>(spec.TextLimit), 0);
    return control;
}
