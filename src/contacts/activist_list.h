// The activist list of the contact and action pages: up to two records, a click makes one
// current.
#pragma once
#include <windows.h>

#include "platform/control_table.h"

// The list keeps the order of addition and sends no notifications: ActivistListProc, put on it
// here, catches the clicks.
HWND CreateActivistList(const ControlRow& row, HWND parent);
void FillActivistList(HWND list);
LRESULT CALLBACK ActivistListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
