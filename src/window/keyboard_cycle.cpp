#include "window/keyboard_cycle.h"

#include <iterator>

namespace {

constexpr char SystemProcProperty[] = "VoxtallySystemProc";

int FocusIndex(int id) {
    for (size_t i = 0; i < std::size(FocusOrder); ++i)
        if (FocusOrder[i] == id)
            return static_cast<int>(i);
    return -1;
}

// The push buttons of the order, which Enter presses.
constexpr int PushButtons[] = {
    control::SubmitButton,    control::Donate10Button,    control::Donate25Button,
    control::Donate100Button, control::CopyAddressButton, control::OkButton,
    control::InstallButton,   control::QuitButton,
};

bool IsPushButton(int id) {
    for (int button : PushButtons)
        if (button == id)
            return true;
    return false;
}

const char* FieldNameOf(int id) {
    for (const FieldName& field : FieldNames)
        if (field.Id == id)
            return field.Name;
    return nullptr;
}

LRESULT CALLBACK KeyboardCycleProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    auto system = reinterpret_cast<WNDPROC>(GetPropA(control, SystemProcProperty));
    if (HandleCycleKey(control, message, wParam))
        return 0;
    if (message == WM_NCDESTROY) {
        RemovePropA(control, SystemProcProperty);
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(system));
    }
    return system ? CallWindowProcA(system, control, message, wParam, lParam)
                  : DefWindowProcA(control, message, wParam, lParam);
}

} // namespace

namespace {
// The control of FocusOrder at index when the page shows it and it takes input.
HWND ShownControl(HWND page, int index) {
    HWND control = GetDlgItem(page, FocusOrder[index]);
    return control && IsWindowVisible(control) && IsWindowEnabled(control) ? control : nullptr;
}
} // namespace

HWND NextInFocusOrder(HWND page, int id, bool backward) {
    int at = FocusIndex(id);
    if (at < 0)
        return nullptr;
    constexpr int count = static_cast<int>(std::size(FocusOrder));
    for (int step = 1; step < count; ++step)
        if (HWND next = ShownControl(page, (at + (backward ? count - step : step)) % count))
            return next;
    return nullptr;
}

HWND FirstInFocusOrder(HWND page) {
    for (int index = 0; index < static_cast<int>(std::size(FocusOrder)); ++index)
        if (HWND first = ShownControl(page, index))
            return first;
    return nullptr;
}

bool HandleCycleKey(HWND control, UINT message, WPARAM wParam) {
    if (message == WM_KEYDOWN && wParam == VK_TAB) {
        // Ctrl+Tab types a tab in a box of several lines, as in a dialog.
        if (GetKeyState(VK_CONTROL) < 0) {
            int id = GetDlgCtrlID(control);
            if (id == control::CommentsBox || id == control::FriendsBox)
                SendMessageA(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("\t"));
            return true;
        }
        bool backward = GetKeyState(VK_SHIFT) < 0;
        if (HWND next = NextInFocusOrder(GetParent(control), GetDlgCtrlID(control), backward))
            SetFocus(next);
        return true;
    }
    // The character of the Tab key: the key has done its work.
    if (message == WM_CHAR && wParam == '\t')
        return true;
    // Enter presses a push button, as Space does; its character is dropped.
    bool enter = (message == WM_KEYDOWN || message == WM_CHAR) && wParam == VK_RETURN;
    if (!enter || !IsPushButton(GetDlgCtrlID(control)))
        return false;
    if (message == WM_KEYDOWN)
        SendMessageA(control, BM_CLICK, 0, 0);
    return true;
}

void JoinKeyboardCycle(HWND control) {
    if (!control || GetPropA(control, SystemProcProperty))
        return;
    LONG_PTR system = GetWindowLongPtrA(control, GWLP_WNDPROC);
    SetPropA(control, SystemProcProperty, reinterpret_cast<HANDLE>(system));
    SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeyboardCycleProc));
}

HWND CreateNamedControl(const ControlRow& row, HWND parent) {
    if (const char* name = FieldNameOf(row.Id)) {
        ControlRow label = {
            "FieldLabel", FieldLabelId(row.Id), "static", name, WS_CHILD, 0, row.X, row.Y, 0, 0, 0};
        CreateControl(label, parent);
    }
    return CreateControl(row, parent);
}
