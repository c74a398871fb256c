// The six action slots: what the server last sent, and which of them is selected.
#pragma once
#include <cstdint>

inline constexpr int SlotTotal = 6;
inline constexpr int RecipientTotal = 5;
// CurrentSlot values besides 0..5.
inline constexpr int32_t NoSlot = -1;
inline constexpr int32_t ForwardSlot = 6;
// The comments a vote carries: 4,999 characters and the terminator.
inline constexpr int CommentsSize = 5000;

// One action or directive received from the server. Widths are limits of the data model.
struct ActionSlot {
    uint32_t Reserved;
    char QuestionCode[16];
    char Title[256];
    char Text[1664];
    char Recipients[RecipientTotal][128];
    char Link[128];
};

inline constexpr char HowToTitle[] = "How to Retrieve the Current Actions Over the Internet";
inline constexpr char HowToText[] =
    "Select \"Refresh/Enable Menu Above\" under the \"Current Priority Actions\"submenu and the "
    "top six questions should populate.  Otherwise check your connection and select \"Reset "
    "Connection\" under the \"Help\" submenu and try the Refresh/Enable again.";

// The directive words, compared exactly (case and length).
inline constexpr char DirectiveUpgrade[] = "upgrade";
inline constexpr char DirectiveMessage[] = "message";
inline constexpr char DirectiveWeblink[] = "weblink";
inline constexpr char DirectiveForward[] = "forwardlink";
bool IsDirective(const char* questionCode);

struct SlotState {
    ActionSlot Slot[SlotTotal];
    int32_t SlotCount;
    int32_t CurrentSlot;
    char CurrentQuestionCode[16];
};

// The state at process start: slot 0 holds the how-to texts, everything else is empty.
void ResetSlots(SlotState& state);
