// The child controls of the main window's pages: finding one, and each page's teardown.
#pragma once
#include <windows.h>

// A child control of the main window by id (nullptr when the page has none).
HWND PageControl(int id);
void DestroyInfoControls();
void DestroyActionControls();
void DestroyContactControls();
