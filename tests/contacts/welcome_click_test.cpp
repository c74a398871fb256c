// The two welcome boxes of a first run, answered with the mouse as a new user answers them
// (real input, routed by the system): each click on OK closes its own box and reaches no control
// of the page behind; the second box is up, above the page, as soon as the first is closed.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "contacts/page_driver.h"
#include "platform/command_ids.h"
#include "state/program_state.h"
#include "support/window_driver.h"

namespace {

// A button press that reached one of the thread's windows, as it was when it arrived.
struct Press {
    HWND Root;     // the top-level window it was for
    int ControlId; // of the window it was for
    std::string Class;
};
std::vector<Press> presses;
LRESULT CALLBACK RecordPress(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && (wParam == WM_LBUTTONDOWN || wParam == WM_NCLBUTTONDOWN)) {
        HWND window = reinterpret_cast<MOUSEHOOKSTRUCT*>(lParam)->hwnd;
        char name[32] = {};
        GetClassNameA(window, name, sizeof name);
        presses.push_back({GetAncestor(window, GA_ROOT), GetDlgCtrlID(window), name});
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

struct BoxSearch {
    HWND Previous;
    HWND Found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<BoxSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    if (process == GetCurrentProcessId() && window != search->Previous &&
        std::string(name) == "#32770" && IsWindowVisible(window)) {
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

// The visible dialog of this process other than previous, or nullptr.
HWND VisibleBox(HWND previous) {
    BoxSearch search{previous, nullptr};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// A press and release of the left button at a screen point, as the hardware reports it.
void ClickAt(POINT at) {
    const int width = GetSystemMetrics(SM_CXSCREEN) - 1;
    const int height = GetSystemMetrics(SM_CYSCREEN) - 1;
    INPUT inputs[3] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_MOUSE;
        input.mi.dx = at.x * 65535 / width;
        input.mi.dy = at.y * 65535 / height;
    }
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    SendInput(3, inputs, sizeof(INPUT));
}

POINT CentreOfOk(HWND box) {
    RECT rect{};
    GetWindowRect(GetDlgItem(box, IDOK), &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

} // namespace

TEST(WelcomeClicks, EachClickOnOkClosesItsOwnBoxOnly) {
    CreateDirectoryA("C:\\Program Files\\Narvel", nullptr);
    CreateDirectoryA("C:\\Program Files\\Narvel\\Voxtally", nullptr);
    ASSERT_NE(OpenShownMainWindow(), nullptr);
    ASSERT_EQ(mainWindow.FirstRunStage, 1);
    HHOOK hook = SetWindowsHookExA(WH_MOUSE, RecordPress, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);

    // A user on another thread: clicks OK of the first box, and OK of the second as soon as it
    // shows.
    std::atomic<HWND> first{nullptr}, second{nullptr};
    std::atomic<bool> done{false};
    std::atomic<bool> leftOpen{false};
    std::atomic<DWORD> gapMs{0};
    std::thread user([&] {
        DWORD start = GetTickCount();
        while (!(first = VisibleBox(nullptr)) && GetTickCount() - start < 10000)
            Sleep(10);
        if (!first) {
            done = true;
            return;
        }
        Sleep(300);
        ClickAt(CentreOfOk(first));
        DWORD clicked = GetTickCount();
        while (!(second = VisibleBox(first)) && GetTickCount() - start < 10000)
            Sleep(1);
        gapMs = GetTickCount() - clicked;
        if (second)
            ClickAt(CentreOfOk(second));
        // A box the click did not close is closed here, so that the test can tell.
        Sleep(1000);
        for (HWND box : {first.load(), second.load()}) {
            if (box && IsWindow(box)) {
                leftOpen = true;
                PostMessageA(box, WM_COMMAND, IDOK, 0);
            }
        }
        done = true;
    });
    PumpUntil([&] { return done.load(); }, 15000);
    user.join();
    PumpMessages(500);
    UnhookWindowsHookEx(hook);

    // Unmanaged windows (as every test and the demo's virtual display run them) show the second
    // box at once; managed ones without a window manager take about two seconds, and a click in
    // that pause goes to the page behind.
    EXPECT_LT(gapMs.load(), 1000u);
    ASSERT_NE(first.load(), nullptr);
    ASSERT_NE(second.load(), nullptr);
    EXPECT_FALSE(leftOpen) << "a click on OK did not close its box";
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].Root, first.load());
    EXPECT_EQ(presses[1].Root, second.load());
    for (const Press& press : presses) {
        EXPECT_EQ(press.ControlId, IDOK) << press.Class;
        EXPECT_NE(press.Root, mainWindow.Window) << "control " << press.ControlId;
    }
    EXPECT_EQ(VisibleBox(nullptr), nullptr) << "a box (a field's warning?) is open";
}
