/*
 * Builds the start-up slot state and tells directive words from other question codes.
 */
#include "model/action_slots.h"

#include <cstring>
#include <initializer_list>

#include "text/bounded_text.h"

void ResetSlots(SlotState& state) {
    memset(&state, 0, sizeof state);
    CopyText(state.Slot[0].Title, HowToTitle);
    CopyText(state.Slot[0].Text, HowToText);
    // The zero left by memset would select slot 0, so this assignment must come after it.
    state.CurrentSlot = NoSlot;
}

bool IsDirective(const char* questionCode) {
    for (const char* word :
         {DirectiveUpgrade, DirectiveMessage, DirectiveWeblink, DirectiveForward})
        if (strcmp(questionCode, word) == 0)
            return true;
    return false;
}
