#include <gtest/gtest.h>
#include <windows.h>

#include "shell/main_window.h"
#include "support/message_boxes.h"
#include "support/window_driver.h"

TEST(MainWindow, OpensWithClassAndTitle) {
    HWND window = OpenMainWindow(GetModuleHandleA(nullptr));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ClassOf(window), "SimpleWinClass");
    EXPECT_EQ(FindWindowA("SimpleWinClass", "Voxtally"), window);
    EXPECT_FALSE(SaveWindowPng(window, "main_window_smoke").empty());
}

TEST(TestSupport, MessageBoxesAreSeenAndAnswered) {
    MessageBoxWatcher boxes;
    EXPECT_EQ(MessageBoxA(nullptr, "First text", "Voxtally Message", MB_OK), IDOK);
    MessageBoxA(nullptr, "Second text", "Voxtally Message", MB_OK);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].Caption, "Voxtally Message");
    EXPECT_EQ(boxes.Texts()[1], "Second text");
}
