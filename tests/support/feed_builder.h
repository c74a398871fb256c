// Feeds as the organisation's server sends them, for tests: slots with owned texts, encoded with
// the program's own feed encoder, and a response around them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/action_slots.h"

struct TestSlot {
    uint32_t Reserved = 0;
    std::string QuestionCode, Title, Text;
    std::string Recipients[RecipientTotal];
    std::string Link;
};

// Action n: code "q<n>", title "Title <n>", text "Text of action <n>", recipients
// "Senators~sen1", "House~hse0", "Newspaper~ppr1", "Governor~gov0", "Mayor~may0" and link
// "http://example.org/<n>".
TestSlot ActionSlotNumber(int n);
// A directive slot with that code (upgrade, message, weblink, forwardlink).
TestSlot DirectiveSlot(const char* code, const char* title, const char* text, const char* link);

struct TestFeed {
    uint32_t AlertFlag = 0;
    uint32_t UpdateSize = 0;
    // ActionCount as sent; by default the number of slots.
    int64_t ActionCount = -1;
    std::vector<TestSlot> Slots;
    std::string Tag = "DVOXFEED";
};

// The feed body.
std::string EncodeTestFeed(const TestFeed& feed);
// Actions 0..count - 1.
TestFeed ActionsFeed(int count);
