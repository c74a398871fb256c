// The terms box of the terms page and of the installation page.
#pragma once
#include <windows.h>

// Creates the terms box (font, TermsEditProc, the terms text) at its place on the window.
HWND CreateTermsBox();
LRESULT CALLBACK TermsEditProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
