// The six action slots at process start and the directive words.
#include <gtest/gtest.h>

#include <cstring>

#include "model/action_slots.h"

// Pins the byte sizes of the slot's fields, terminators included: a 256-byte title holds 255
// characters, and each of the five recipients 127.
TEST(ActionSlots, FieldsKeepTheirWidths) {
    ActionSlot slot{};
    EXPECT_EQ(sizeof slot.Reserved, 4u);
    EXPECT_EQ(sizeof slot.QuestionCode, 16u);
    EXPECT_EQ(sizeof slot.Title, 256u);
    EXPECT_EQ(sizeof slot.Text, 1664u);
    EXPECT_EQ(sizeof slot.Recipients, 5u * 128u);
    EXPECT_EQ(sizeof slot.Link, 128u);
    // The array's size divided by one slot's gives the number of slots; sizeof does not evaluate
    // its operand, so no state is built.
    EXPECT_EQ(sizeof SlotState{}.Slot / sizeof slot, 6u);
    EXPECT_EQ(sizeof SlotState{}.CurrentQuestionCode, 16u);
}

TEST(ActionSlots, StartWithTheHowToTextsInSlotZeroOnly) {
    SlotState state;
    memset(&state, 0x5A, sizeof state); // poison: every byte must be set
    ResetSlots(state);
    EXPECT_STREQ(state.Slot[0].Title, "How to Retrieve the Current Actions Over the Internet");
    EXPECT_STREQ(state.Slot[0].Text,
                 "Select \"Refresh/Enable Menu Above\" under the \"Current Priority "
                 "Actions\"submenu and the top six questions should populate.  Otherwise check "
                 "your connection and select \"Reset Connection\" under the \"Help\" submenu and "
                 "try the Refresh/Enable again.");
    EXPECT_EQ(state.Slot[0].Reserved, 0u);
    EXPECT_STREQ(state.Slot[0].QuestionCode, "");
    EXPECT_STREQ(state.Slot[0].Link, "");
    for (int i = 1; i < SlotTotal; ++i) {
        EXPECT_STREQ(state.Slot[i].Title, "") << i;
        EXPECT_STREQ(state.Slot[i].Text, "") << i;
        // The last of the five recipients, so a reset that stops short of the array's end shows
        // up.
        EXPECT_STREQ(state.Slot[i].Recipients[4], "") << i;
    }
    EXPECT_EQ(state.SlotCount, 0);
    // 0 is a valid slot index, so "no current slot" has to be -1.
    EXPECT_EQ(state.CurrentSlot, -1);
    EXPECT_STREQ(state.CurrentQuestionCode, "");
}

TEST(ActionSlots, OnlyTheExactDirectiveWordsAreDirectives) {
    for (const char* word : {"upgrade", "message", "weblink", "forwardlink"})
        EXPECT_TRUE(IsDirective(word)) << word;
    // Near misses by case, blanks, an extra letter and a missing one: "forwardlin" would pass a
    // prefix comparison and "weblinks" one that ignores what follows the word.
    for (const char* code : {"Upgrade", "upgrade ", " message", "MESSAGE", "weblinks", "forward",
                             "forwardlin", "", "q101"})
        EXPECT_FALSE(IsDirective(code)) << code;
}
