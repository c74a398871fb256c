/*
 * Drives the action page through its real controls and menu commands, then checks the page, the
 * program's global state and the boxes the fixture recorded. OpenActionPage fills slots q0 to q3
 * and shows one of them. The page is built from slots and slotMemory when a slot is chosen, so
 * data planted by hand has to be there before ChooseSlot. The tests that open a web page register
 * the address recorder before the command or button that opens it, then wait for the address to
 * arrive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/page_controls.h"
#include "model/long_texts.h"
#include "platform/command_ids.h"
#include "platform/control_table.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "window/commands.h"
#include "actions/action_fixture.h"
#include "contacts/page_driver.h"
#include "support/expected_messages.h"
#include "support/opened_addresses.h"
#include "support/window_driver.h"

namespace {
using Boxes = std::vector<std::string>;

// A control that does not exist also reads as unchecked, because SendMessageA to a null window
// returns 0. A false result therefore does not prove that the button is there.
bool Checked(int id) {
    return SendMessageA(Child(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}
} // namespace

TEST_F(ActionPageTest, ControlsAndRecipientBoxesFollowTheSlot) {
    OpenActionPage();
    // A recipient is a caption and a code joined by '~'. These three cover a caption that begins
    // with '0', an empty caption and a plain one.
    CopyText(slots.Slot[2].Recipients[1], "0 no house member~hse0");
    CopyText(slots.Slot[2].Recipients[3], "~gov1");
    CopyText(slots.Slot[2].Recipients[4], "Others~oth1");
    // The fifth value, 2, is neither clear nor checked; the table below expects its box, 108, to
    // show as unchecked.
    const uint8_t checks[5] = {1, 1, 0, 1, 2};
    memcpy(slotMemory.SlotRecipientChecks[2], checks, sizeof checks);
    CopyText(slotMemory.SlotComments[2], "Comments kept for slot 2.");
    ChooseSlot(2);

    // The recipient boxes stand where the slot puts them (below) and the list is the contact
    // page's.
    for (const ControlRow& each : ActionControls) {
        const ControlRow* row = &each;
        if (row->Id == control::ActivistList || std::string(row->Name) == "RecipientBox")
            continue;
        SCOPED_TRACE(row->Name);
        HWND control = Child(row->Id);
        ASSERT_NE(control, nullptr);
        RECT place = ClientRectOf(control);
        EXPECT_EQ(place.left, row->X);
        EXPECT_EQ(place.top, row->Y);
        EXPECT_EQ(place.right - place.left, row->Width);
        EXPECT_EQ(place.bottom - place.top, row->Height);
        DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
        // Masked with the row's own bits, so that further style bits on the finished control do
        // not fail the comparison.
        EXPECT_EQ(style & row->Style, row->Style);
    }
    EXPECT_EQ(WindowText(Child(control::CommentsBox)), "Comments kept for slot 2.");
    EXPECT_EQ(SendMessageA(Child(control::CommentsBox), EM_GETLIMITTEXT, 0, 0), 4999);
    EXPECT_EQ(FocusedId(), control::CommentsBox);
    EXPECT_EQ(WindowText(Child(control::SubmitButton)), "Submit Your Vote");
    // A slot opens with no vote chosen.
    EXPECT_FALSE(Checked(control::YesButton));
    EXPECT_FALSE(Checked(control::NoButton));

    // Box 2's caption begins with '0': no box, and box 3 takes its place.
    struct Expected {
        int Id;
        int Top;
        const char* Caption;
        bool Checked;
    } expected[] = {
        {7, 253, "Your senators", true},
        {9, 273, "Nearest daily paper", false},
        {107, 293, "", true},
        {108, 313, "Others", false},
    };
    // Ids 7, 8, 9, 107 and 108 belong to recipients 0 to 4. The top moves down by 20 for a box
    // that is made and not for one left out: without box 8, box 9 stands at 273 instead of 293 and
    // the last one at 313 instead of 333.
    EXPECT_EQ(Child(8), nullptr);
    for (const Expected& box : expected) {
        SCOPED_TRACE(box.Id);
        HWND control = Child(box.Id);
        ASSERT_NE(control, nullptr);
        RECT place = ClientRectOf(control);
        EXPECT_EQ(place.left, 308);
        EXPECT_EQ(place.top, box.Top);
        EXPECT_EQ(place.right - place.left, 280);
        EXPECT_EQ(WindowText(control), box.Caption);
        EXPECT_EQ(Checked(box.Id), box.Checked);
        // The low four bits hold the button's type, so other button styles do not matter here.
        EXPECT_EQ(GetWindowLongA(control, GWL_STYLE) & 0xF, BS_AUTOCHECKBOX);
    }
    // The recipient without a box still has its code taken from the text after the '~'.
    EXPECT_STREQ(vote.RecipientCode[1], "hse0");
    ASSERT_NE(Child(control::ActivistList), nullptr);
    EXPECT_EQ(SendMessageA(Child(control::ActivistList), LB_GETCURSEL, 0, 0), 0);
    // Lets pending paint messages run, so that the picture shows the finished page.
    PumpMessages(300);
    SaveWindowPng(mainWindow.Window, "action_page");

    // YES and NO are one group.
    PressButton(control::YesButton);
    PressButton(control::NoButton);
    EXPECT_FALSE(Checked(control::YesButton));
    EXPECT_TRUE(Checked(control::NoButton));
}

TEST_F(ActionPageTest, TheFullWebPageCarriesThePageWithoutCommentsOrFriends) {
    RegisterAddressRecorder();
    OpenActionPage(3);
    // Put straight into the stored text, so that its absence from the link below means it was left
    // out and not that it was empty.
    CopyText(notes.CommentsText, "not sent");
    PressButton(7); // unchecks the senators
    // A press toggles the box. This one starts clear and becomes checked, which is why xsub1=gov0
    // is expected below while sen1 is not.
    PressButton(107);
    SendCommand(command::CmdFullWebPage);
    std::vector<std::string> opened = WaitForOpenedAddresses(1, 10000);
    ASSERT_EQ(opened.size(), 1u);
    std::string link = opened[0];
    EXPECT_EQ(link, vote.WebLink.data());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // link begins with this text. In the address the '@' stays as it is and the '.' becomes %2E.
    EXPECT_EQ(link.rfind("http://127.0.0.1:18080/cgi-bin/forward.cgi?email=voter@example%2Ecom&"
                         "hon=Dr.&",
                         0),
              0u)
        << link;
    // Neither YES nor NO was pressed, and the link carries vote=No.
    EXPECT_NE(link.find("&vote=No&qnum=q3&ppr1=checked&xsub1=gov0&qlink=http%3A%2F%2Fexample%"
                        "2Eorg%2Fq3%2Ehtml&tref=voxmain&lf=1"),
              std::string::npos)
        << link;
    EXPECT_EQ(link.find("comments"), std::string::npos);
    EXPECT_EQ(link.find("sen1"), std::string::npos);
}

// The forward page's OK opens the full web page of the forward link: no slot, so its question
// is "forwardlink" and its page the main index.
TEST_F(ActionPageTest, OkOnTheForwardPageOpensTheForwardLinksFullWebPage) {
    RegisterAddressRecorder();
    OpenActionPage(1);
    SendCommand(command::CmdForwardPage);
    // Asserted because the press of OK below is meant for this page; on another page it would not
    // exercise the forward link.
    ASSERT_EQ(pages.InfoKind, InfoForward);
    PressButton(control::OkButton);
    std::vector<std::string> opened = WaitForOpenedAddresses(1, 10000);
    ASSERT_EQ(opened.size(), 1u);
    const std::string& link = opened[0];
    EXPECT_EQ(
        link.rfind("http://127.0.0.1:18080/cgi-bin/forward.cgi?email=voter@example%2Ecom&", 0), 0u)
        << link;
    EXPECT_NE(link.find("&qnum=forwardlink&qlink=http%3A%2F%2F127%2E0%2E0%2E1%3A18080%2Fmain_"
                        "index%2Ephp&tref=voxmain&lf=1"),
              std::string::npos)
        << link;
    EXPECT_EQ(NewBoxes(), Boxes{});
}

// The contact page takes the action page's place, so the command finds no action on screen and
// answers with a box.
TEST_F(ActionPageTest, FullWebPageNeedsAnActionPage) {
    OpenActionPage();
    SendCommand(command::CmdSetupContacts);
    SendCommand(command::CmdFullWebPage);
    EXPECT_EQ(NewBoxes(), Boxes{"Please select an action from the \"Current Priority Actions\" "
                                "menu before selecting this function."});
}

TEST_F(ActionPageTest, TheFirstActionPageAfterTheFirstContactShowsTheLastWelcomeBoxes) {
    OpenActionPage();
    // The stage is planted by hand in place of entering a first contact. Showing an action page in
    // stage 2 brings the two boxes and sets the stage to 0, so the next choice brings none.
    mainWindow.FirstRunStage = 2;
    ChooseSlot(1);
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(NewBoxes(), (Boxes{expected::FirstActionWelcome, expected::FirstActionEasy}));
    EXPECT_EQ(mainWindow.FirstRunStage, 0);
    ChooseSlot(2);
    EXPECT_EQ(NewBoxes(), Boxes{});
}
