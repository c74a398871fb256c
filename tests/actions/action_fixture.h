// The action page of a recorded activist on the real main window, with slots as a feed leaves
// them and the boxes it shows answered.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/message_boxes.h"

inline constexpr char Voter[] = "voter@example.com";

class ActionPageTest : public testing::Test {
  protected:
    // Records Voter as the current activist, fills four slots (codes q0..q3) and opens the main
    // window on slot's action page.
    void OpenActionPage(int slot = 0);
    // Selects slot as the menu does.
    void ChooseSlot(int slot);
    std::vector<std::string> NewBoxes();

    MessageBoxWatcher boxes;
    size_t seen = 0;
};

// Four actions with recipients, as a feed fills them.
void FillSlots();
