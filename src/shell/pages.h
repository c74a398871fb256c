// Page modes, the rebuilding of a page's controls, their teardown, painting and the clipboard
// commands.
#pragma once
#include <windows.h>

#include <cstdint>

#include "shell/command_ids.h"

struct PagesState {
    int32_t PageMode;
    int32_t InfoKind;
    char InfoTitle[256];
    char InfoText[1024];
    char InfoLink[256];
    char PageTitle[256];
    char PageText[1024];
    WNDPROC TermsEditOriginal; // the edit procedure TermsEditProc passes messages on to
};
extern PagesState pages;

void CmdShowPage(int command);
void DestroyInfoControls();
void DestroyActionControls();
void DestroyContactControls();
// Creates the terms box (font, TermsEditProc, the terms text) at its place on the window; used by
// the terms page and the installation page.
HWND CreateTermsBox();
LRESULT CALLBACK TermsEditProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnPaint(HWND window, WPARAM wParam, LPARAM lParam);
void CmdPaste(int command);
void CmdCopy(int command);
void CmdCut(int command);
// A child control of the main window by id (nullptr when the page has none).
HWND PageControl(int id);
