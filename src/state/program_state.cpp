/*
 * Gives each state record its single definition; slots is filled by ResetSlots during static
 * initialization, before the entry point runs.
 */
#include "state/program_state.h"

#include "model/action_slots.h"

StartupState startup;
MainWindowState mainWindow;
PagesState pages;
TrayState tray{0, 0, 0, PowerNormal, 2, {}, {}};
SlotState slots = [] {
    SlotState initial;
    ResetSlots(initial);
    return initial;
}();
SlotMemoryState slotMemory;
ContactsState contacts;
NotesState notes;
VoteState vote;
ExchangeState exchange;
FeedState feed;
