#include "actions/actions_menu.h"

#include "actions/slot_memory.h"

SlotMemoryState slotMemory;

int SetActionMenuItem(int /*position*/, const char* label, int /*state*/) {
    return 0;
}
int RefreshActionMenuItem(const char* address, const char* code, int /*position*/,
                          const char* title) {
    return 0;
}
void RefreshAllActionMenuItems() {}
void SaveLeavingSlot() {}
void CmdActionPage(int /*command*/) {}
void CmdForwardPage(int /*command*/) {}
bool HasVoted(const char* address, const char* code) {
    return false;
}
