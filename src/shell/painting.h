// The painting of the main window's pages: frame, texts and the rights line.
#pragma once
#include <windows.h>

LRESULT OnPaint(HWND window, WPARAM wParam, LPARAM lParam);
