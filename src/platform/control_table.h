// A child control of a page as its table row gives it, and its creation.
#pragma once
#include <windows.h>

struct ControlRow {
    const char* Name;
    int Id;
    const char* ClassName;
    const char* Text;
    DWORD Style;
    DWORD ExStyle;
    int X, Y, Width, Height;
    int TextLimit; // characters the control accepts; 0: the control's own limit
};

// Creates the control as a child of parent (with the program's instance) and applies its text
// limit. Returns the control, or nullptr when it could not be created.
HWND CreateControl(const ControlRow& row, HWND parent);
