/*
 * Sends the main window the messages that a user's actions cause, reads back texts, menu items and
 * rectangles, and captures windows from the screen. The input helpers use SendMessageA, so the
 * handler has finished when they return; posted messages need PumpUntil, which PumpMessages runs
 * with a condition that stays false. Controls are found through the shared mainWindow.Window.
 */
#include "support/window_driver.h"

#include <cstdlib>
#include <vector>

#include "state/program_state.h"
#include "support/png_writer.h"

void PumpMessages(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        // Empties the queue before asking done(), so the condition sees the effect of every
        // message handled; even a timeout of 0 gets one such pass.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (done())
            return true;
        // The unsigned difference survives the tick counter's wrap: start 0xFFFFFFF0 and now 0x10
        // give 32 ms.
        if (GetTickCount() - start >= timeoutMs)
            return done();
        // Wakes for new input or after 10 ms, so a condition that another thread fulfils without a
        // message is noticed too.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

HWND Child(int id) {
    return mainWindow.Window ? GetDlgItem(mainWindow.Window, id) : nullptr;
}

std::string WindowText(HWND window) {
    int length = GetWindowTextLengthA(window);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(window, text.data(), length + 1);
    // The reported length can exceed the text copied, so the string ends at the first NUL.
    text.resize(strlen(text.c_str()));
    return text;
}

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

RECT ClientRectOf(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    // Maps the RECT as two points, from screen to parent coordinates.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void ClickControl(int id) {
    SendMessageA(mainWindow.Window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Child(id)));
}

void LeaveControl(int id) {
    SendMessageA(mainWindow.Window, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS),
                 reinterpret_cast<LPARAM>(Child(id)));
}

void TypeChars(HWND window, const char* text) {
    for (const char* c = text; *c; ++c)
        SendMessageA(window, WM_CHAR, static_cast<unsigned char>(*c), 1);
}

namespace {
MENUITEMINFOA ReadItem(HMENU menu, int position, char* text, UINT size) {
    MENUITEMINFOA item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE;
    item.dwTypeData = text;
    item.cch = size;
    GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &item);
    return item;
}
} // namespace

std::string MenuItemText(HMENU menu, int position) {
    char text[256] = {};
    ReadItem(menu, position, text, sizeof text);
    return text;
}

UINT MenuItemState(HMENU menu, int position) {
    char text[256] = {};
    return ReadItem(menu, position, text, sizeof text).fState;
}

UINT MenuItemId(HMENU menu, int position) {
    char text[256] = {};
    return ReadItem(menu, position, text, sizeof text).wID;
}

std::string SaveWindowPng(HWND window, const char* name) {
    RECT rect{};
    GetWindowRect(window, &rect);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return "";
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // Finishes batched GDI drawing before the bitmap's memory is read directly.
    GdiFlush();
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    const unsigned char* bgra = static_cast<const unsigned char*>(bits);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        // Pixels lie as blue, green, red, unused; 32-bit rows have no padding, so one index covers
        // the image.
        rgb[i * 3] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4];
    }
    // A bitmap still selected into a DC can't be deleted.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    const char* folder = getenv("VOX_OUT_DIR");
    std::string path = std::string(folder && *folder ? folder : "out");
    CreateDirectoryA(path.c_str(), nullptr);
    path += "\\";
    path += name;
    path += ".png";
    return WritePng(path.c_str(), rgb.data(), width, height) ? path : "";
}
