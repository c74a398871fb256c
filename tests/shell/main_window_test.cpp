#include <gtest/gtest.h>
#include <windows.h>

#include "shell/main_window.h"

TEST(MainWindow, OpensWithClassAndTitle) {
    HWND window = OpenMainWindow(GetModuleHandleA(nullptr));
    ASSERT_NE(window, nullptr);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    EXPECT_STREQ(className, "SimpleWinClass");
    EXPECT_EQ(FindWindowA("SimpleWinClass", "Voxtally"), window);
}
