/*
 * Prepares the action page for tests: FillSlots writes four predictable slots straight into the
 * program's state, OpenActionPage brings up the window on one of them, and NewBoxes returns the
 * box texts recorded since its last call.
 */
#include "actions/action_fixture.h"

#include <cstring>

#include "model/action_slots.h"
#include "model/installation.h"
#include "platform/command_ids.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "window/commands.h"
#include "window/menu_items.h"
#include "contacts/page_driver.h"
#include "support/window_driver.h"

void FillSlots() {
    slots.SlotCount = 4;
    for (int i = 0; i < 4; ++i) {
        ActionSlot& slot = slots.Slot[i];
        memset(&slot, 0, sizeof slot);
        FormatText(slot.QuestionCode, "q%d", i);
        FormatText(slot.Title, "Question %d", i);
        FormatText(slot.Text, "The text of question %d.", i);
        // Each entry is a caption and a code parted by '~'; the last one begins with '0', so it
        // gets no check box on the page.
        CopyText(slot.Recipients[0], "Your senators~sen1");
        CopyText(slot.Recipients[1], "Your house member~hse0");
        CopyText(slot.Recipients[2], "Nearest daily paper~ppr1");
        CopyText(slot.Recipients[3], "The governor~gov0");
        CopyText(slot.Recipients[4], "0 unused~zz0");
        FormatText(slot.Link, "http://example.org/q%d.html", i);
        const uint8_t checks[5] = {1, 0, 1, 0, 0};
        memcpy(slotMemory.SlotRecipientChecks[i], checks, sizeof checks);
    }
}

void ActionPageTest::OpenActionPage(int slot) {
    CreateDirectoryA("C:\\Program Files\\Narvel", nullptr);
    CreateDirectoryA(InstallFolder, nullptr);
    SeedRecord(Voter);
    FillSlots();
    ASSERT_NE(OpenShownMainWindow(), nullptr);
    RefreshAllActionMenuItems(); // as the feed that filled the slots does
    ChooseSlot(slot);
    ASSERT_EQ(pages.PageMode, PageAction);
    // Drops the texts recorded while opening, so that a test's first NewBoxes call returns only
    // what came after.
    NewBoxes();
}

void ActionPageTest::ChooseSlot(int slot) {
    SendCommand(command::CmdActionPage + slot);
}

std::vector<std::string> ActionPageTest::NewBoxes() {
    std::vector<std::string> all = boxes.Texts();
    // seen counts the texts already returned: with 2 seen and 5 recorded, the last 3 come back.
    std::vector<std::string> fresh(all.begin() + static_cast<long>(seen), all.end());
    seen = all.size();
    return fresh;
}
