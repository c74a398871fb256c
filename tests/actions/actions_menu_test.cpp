// The actions popup's slot items and the choice of slot, on the real main window and menu.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "actions/actions_menu.h"
#include "model/action_slots.h"
#include "model/activist.h"
#include "platform/command_ids.h"
#include "platform/registry.h"
#include "shell/main_window.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "window/commands.h"
#include "window/menu_items.h"
#include "support/window_driver.h"

namespace {

constexpr char Email[] = "ann@example.org";

// Opens a real main window for each test and destroys it afterwards. Menu items are addressed by
// zero-based position in the first popup, where slot n has position n and a label that starts with
// n + 1.
class ActionsMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(OpenMainWindow(GetModuleHandleA(nullptr)), nullptr);
        // Stops the two start-up timers, so that neither can fire while a test sends commands and
        // change the state it is checking.
        KillTimer(mainWindow.Window, timer::TimerWelcome);
        KillTimer(mainWindow.Window, timer::TimerFirstRefresh);
    }
    void TearDown() override { DestroyWindow(mainWindow.Window); }
    static HMENU Popup() { return GetSubMenu(GetMenu(mainWindow.Window), 0); }
    static std::string Label(int position) { return MenuItemText(Popup(), position); }
    // Masks the state, so that flags outside the mask do not disturb the comparisons with 0 and
    // MFS_GRAYED.
    static UINT State(int position) { return MenuItemState(Popup(), position) & 0x108B; }
    // Records a vote as a registry value named by the question's code under the activist's subs
    // key. It has to be written before the refresh that should gray the item. A failed ASSERT_EQ
    // leaves only this helper, and the calling test goes on.
    static void Vote(const char* code) {
        std::string suffix = std::string(Email) + "\\subs";
        ASSERT_EQ(WriteUserValue(RecordPrefix, suffix.c_str(), code, "voted"), 0);
    }
    // Two actions received, as a feed leaves them.
    static void FillTwoSlots() {
        CopyText(slots.Slot[0].QuestionCode, "q0");
        CopyText(slots.Slot[0].Title, "First");
        CopyText(slots.Slot[1].QuestionCode, "q1");
        CopyText(slots.Slot[1].Title, "Second");
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < RecipientTotal; ++k) {
                // Every box gets a caption and starts checked, so that a box cleared later stands
                // out from the ones left alone.
                CopyText(slots.Slot[s].Recipients[k], "Recipient~r1");
                slotMemory.SlotRecipientChecks[s][k] = 1;
            }
        slots.SlotCount = 2;
    }
};

} // namespace

TEST_F(ActionsMenu, RefreshLabelsByPositionAndGraysVotedQuestions) {
    Vote("q2");
    EXPECT_EQ(RefreshActionMenuItem(Email, "q1", 0, "A title"), 0);
    EXPECT_EQ(Label(0), "1: A title");
    EXPECT_EQ(State(0), 0u);
    // The result is the state given to the item: 3 is MFS_GRAYED, since q2 has a recorded vote,
    // and 0 above means enabled. Position 5 is labelled "6: ".
    EXPECT_EQ(RefreshActionMenuItem(Email, "q2", 5, "Last one"), 3);
    EXPECT_EQ(Label(5), "6: Last one");
    EXPECT_EQ(State(5), static_cast<UINT>(MFS_GRAYED));
    // Registry value names ignore case, so looking up "Q2" by name alone would find the vote
    // recorded for "q2". The expected 0 requires a comparison that respects case.
    EXPECT_EQ(RefreshActionMenuItem(Email, "Q2", 4, ""), 0); // case-sensitive; empty title
    EXPECT_EQ(Label(4), "5: ");
    EXPECT_EQ(RefreshActionMenuItem("", "q2", 3, "Nobody"), 0); // no activist: enabled
    // A new label leaves the item's command id as it was, so choosing the item still sends the
    // same command.
    EXPECT_EQ(MenuItemId(Popup(), 3), 33u);
}

TEST_F(ActionsMenu, LongTitlesAreCutToTheLabelBuffer) {
    std::string title(255, 'T');
    RefreshActionMenuItem(Email, "q1", 2, title.c_str());
    // The buffer loses one place to the terminating null and three to "3: "; the rest is filled
    // with the title.
    EXPECT_EQ(Label(2), "3: " + std::string(MenuLabelSize - 1 - 3, 'T'));
}

TEST_F(ActionsMenu, StateOnlyChangesKeepTheLabel) {
    // A null label asks for a change of state only. Position 9 lies beyond the slot items and must
    // keep its text.
    EXPECT_EQ(SetActionMenuItem(9, nullptr, MFS_DEFAULT), MFS_DEFAULT);
    EXPECT_EQ(Label(9), "Go To &Home Site Index Page");
    SetActionMenuItem(1, "Label", 0);
    EXPECT_EQ(SetActionMenuItem(1, nullptr, 3), 3);
    EXPECT_EQ(Label(1), "2: Label");
    EXPECT_EQ(SetActionMenuItem(1, nullptr, -1), 3);    // -1 keeps the state read
    EXPECT_EQ(SetActionMenuItem(40, "Nowhere", 0), -1); // no such position: nothing changes
}

TEST_F(ActionsMenu, OnWindows95OnlyStatesChange) {
    // Set before any refresh, because the labels expected below are the ones the menu was created
    // with.
    mainWindow.IsWindows95 = 1;
    Vote("q1");
    // Only item 1 is given the voted question, so it alone is expected to turn gray while all
    // labels stay.
    for (int i = 0; i < SlotTotal; ++i)
        RefreshActionMenuItem(Email, i == 1 ? "q1" : "q0", i, "New title");
    for (int i = 0; i < SlotTotal; ++i) {
        EXPECT_EQ(Label(i), "Action Page " + std::to_string(i));
        EXPECT_EQ(State(i), i == 1 ? static_cast<UINT>(MFS_GRAYED) : 0u) << i;
    }
}

TEST_F(ActionsMenu, RefreshAllUsesTheCurrentSlots) {
    FillTwoSlots();
    RefreshAllActionMenuItems();
    EXPECT_EQ(Label(0), "1: First");
    EXPECT_EQ(Label(1), "2: Second");
    // A slot that no feed has filled shows its number with an empty title, and its item stays
    // enabled.
    EXPECT_EQ(Label(2), "3: ");
    EXPECT_EQ(State(2), 0u);
}

TEST_F(ActionsMenu, SelectingASlotKeepsWhatWasTypedOnThePageLeft) {
    FillTwoSlots();
    SendCommand(command::CmdActionPage);
    ASSERT_EQ(slots.CurrentSlot, 0);
    ASSERT_EQ(pages.PageMode, PageAction);
    HWND comments = Child(control::CommentsBox);
    ASSERT_NE(comments, nullptr);
    SetWindowTextA(comments, "my comment on the first");
    // BM_SETCHECK sends no click notification, so the program can learn of this change only by
    // reading the box when the page is left.
    SendMessageA(Child(control::RecipientBox[1]), BM_SETCHECK, BST_UNCHECKED, 0);

    SendCommand(command::CmdActionPage + 1);
    EXPECT_EQ(slots.CurrentSlot, 1);
    EXPECT_STREQ(slots.CurrentQuestionCode, "q1");
    EXPECT_STREQ(slotMemory.SlotComments[0], "my comment on the first");
    EXPECT_EQ(slotMemory.SlotRecipientChecks[0][1], 0);
    // The box next to it was not touched and keeps its 1.
    EXPECT_EQ(slotMemory.SlotRecipientChecks[0][0], 1);

    SendCommand(command::CmdActionPage); // back: the page shows what was kept
    EXPECT_EQ(WindowText(Child(control::CommentsBox)), "my comment on the first");
    EXPECT_EQ(IsDlgButtonChecked(mainWindow.Window, control::RecipientBox[1]), BST_UNCHECKED);
    SendCommand(command::CmdActionPage); // the same slot again: nothing is lost
    EXPECT_EQ(WindowText(Child(control::CommentsBox)), "my comment on the first");
}

TEST_F(ActionsMenu, DuringAFeedOnlyTheCommentsAreKept) {
    FillTwoSlots();
    slotMemory.SlotRecipientChecks[0][0] = 1;
    SendCommand(command::CmdActionPage);
    SetWindowTextA(Child(control::CommentsBox), "kept");
    SendMessageA(Child(control::RecipientBox[0]), BM_SETCHECK, BST_UNCHECKED, 0);
    // The save is called directly while a feed is marked as running. The box on screen is clear by
    // then, yet the slot's check must stay 1; the comment is stored all the same.
    exchange.ExchangeKind = ExchangeFeed;
    SaveLeavingSlot();
    // The exchange state is global, so it is put back as soon as the call under test is done.
    exchange.ExchangeKind = ExchangeIdle;
    EXPECT_STREQ(slotMemory.SlotComments[0], "kept");
    EXPECT_EQ(slotMemory.SlotRecipientChecks[0][0], 1);
}

TEST_F(ActionsMenu, ForwardPageIsSlotSix) {
    SendCommand(command::CmdForwardPage);
    // The forward page has a slot number and a question code of its own, although it is shown as
    // an information page.
    EXPECT_EQ(slots.CurrentSlot, ForwardSlot);
    EXPECT_STREQ(slots.CurrentQuestionCode, "forwardlink");
    EXPECT_EQ(pages.PageMode, PageInfo);
    EXPECT_EQ(pages.InfoKind, InfoForward);
}

TEST_F(ActionsMenu, SelectingFromTheContactPageRemovesItsControls) {
    // The action page removes only its own and the information controls; the contact page's
    // are taken away by the selection.
    FillTwoSlots();
    SendCommand(command::CmdSetupContacts);
    ASSERT_EQ(pages.PageMode, PageContacts);
    // Shows that the contact controls were there, since their absence at the end would otherwise
    // prove nothing.
    ASSERT_NE(Child(control::EmailBox), nullptr);
    SendCommand(command::CmdActionPage + 1);
    EXPECT_EQ(pages.PageMode, PageAction);
    EXPECT_NE(Child(control::CommentsBox), nullptr);
    for (int id : {control::EmailBox, control::ZipBox, control::StateBox, control::AddUpdateButton,
                   control::DeleteButton})
        EXPECT_EQ(Child(id), nullptr) << id;
}
