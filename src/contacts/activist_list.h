// The activist list of the contact and action pages: up to two records, a click makes one
// current.
#pragma once
#include <windows.h>

HWND CreateActivistList(int x, int y, int width, int height, HWND parent, int id);
void FillActivistList(HWND list);
LRESULT CALLBACK ActivistListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
