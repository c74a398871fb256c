// What each slot's page keeps while the user moves between pages: its comments and the states of
// its recipient check boxes. Kept for the life of the process, never written to disk.
#pragma once
#include <cstdint>

#include "model/action_slots.h"

inline constexpr int CommentsSize = 5000; // 4,999 characters and the terminator

struct SlotMemoryState {
    char SlotComments[SlotTotal][CommentsSize];
    uint8_t SlotRecipientChecks[SlotTotal][RecipientTotal];
};
extern SlotMemoryState slotMemory;
