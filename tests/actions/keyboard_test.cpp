// The keyboard on the action and information pages of the real main window: Tab and Shift+Tab
// through every control in reading order, Ctrl+Tab in the comments, Enter and Space on the
// focused button, and the names a screen reader reads for the edits.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleacc.h>

#include <string>
#include <vector>

#include "actions/action_fixture.h"
#include "contacts/page_driver.h"
#include "platform/command_ids.h"
#include "state/program_state.h"
#include "support/window_driver.h"
#include "text/bounded_text.h"
#include "window/commands.h"

namespace {

// Holds a key down for GetKeyState, as the keyboard would, until the end of the scope.
class HeldKey {
  public:
    explicit HeldKey(int key) : key_(key) { Set(0x80); }
    ~HeldKey() { Set(0); }

  private:
    void Set(BYTE state) {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[key_] = state;
        SetKeyboardState(keys);
    }
    int key_;
};

// A key pressed on the control with the focus: its key-down, its character (as TranslateMessage
// makes it) and its key-up, through the control's own window procedure.
void PressKey(WPARAM key, WPARAM character = 0) {
    HWND focus = GetFocus();
    ASSERT_NE(focus, nullptr);
    SendMessageA(focus, WM_KEYDOWN, key, 1);
    if (character)
        SendMessageA(GetFocus(), WM_CHAR, character, 1);
    SendMessageA(GetFocus(), WM_KEYUP, key, 0xC0000001);
}

int FocusedControl() {
    return GetDlgCtrlID(GetFocus());
}

// The ids the focus visits on count presses of Tab (with Shift held when backward).
std::vector<int> TabWalk(int count, bool backward = false) {
    std::vector<int> visited;
    for (int i = 0; i < count; ++i) {
        if (backward) {
            HeldKey shift(VK_SHIFT);
            PressKey(VK_TAB, '\t');
        } else {
            PressKey(VK_TAB, '\t');
        }
        visited.push_back(FocusedControl());
    }
    return visited;
}

std::string AccessibleName(HWND control) {
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, OBJID_CLIENT, IID_IAccessible,
                                          reinterpret_cast<void**>(&accessible))) ||
        !accessible)
        return "(no object)";
    VARIANT self;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::string text = "(no name)";
    if (SUCCEEDED(accessible->get_accName(self, &name)) && name) {
        char narrow[256] = {};
        WideCharToMultiByte(CP_ACP, 0, name, -1, narrow, sizeof narrow, nullptr, nullptr);
        text = narrow;
        SysFreeString(name);
    }
    accessible->Release();
    return text;
}

} // namespace

// The slots of the fixture show four recipient boxes (ids 7, 8, 9, 107).
TEST_F(ActionPageTest, TabWalksEveryControlInReadingOrderAndShiftTabWalksBack) {
    OpenActionPage();
    ASSERT_EQ(FocusedControl(), control::CommentsBox);
    // Comments, friends, the activist list, Submit, the recipients, Yes, No and back.
    EXPECT_EQ(TabWalk(10), (std::vector<int>{6, 501, 1, 7, 8, 9, 107, 12, 13, 2}));
    EXPECT_EQ(TabWalk(10, true), (std::vector<int>{13, 12, 107, 9, 8, 7, 1, 501, 6, 2}));
    // Tab's character never reaches the boxes, and walking past Yes and No chooses neither.
    EXPECT_EQ(WindowText(Child(control::CommentsBox)), "");
    EXPECT_EQ(SendMessageA(Child(control::YesButton), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(Child(control::NoButton), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(ActionPageTest, TabSkipsTheBoxesOfRecipientsTheSlotDoesNotShow) {
    OpenActionPage(1);
    CopyText(slots.Slot[2].Recipients[1], "0 no house member~hse0");
    ChooseSlot(2);
    SetFocus(Child(control::SubmitButton));
    EXPECT_EQ(TabWalk(5), (std::vector<int>{7, 9, 107, 12, 13}));
}

TEST_F(ActionPageTest, CtrlTabTypesATabInTheComments) {
    OpenActionPage();
    TypeInto(control::CommentsBox, "one");
    SetFocus(Child(control::CommentsBox));
    SendMessageA(Child(control::CommentsBox), EM_SETSEL, 3, 3);
    {
        HeldKey control(VK_CONTROL);
        PressKey(VK_TAB, '\t');
    }
    EXPECT_EQ(FocusedControl(), control::CommentsBox);
    EXPECT_EQ(WindowText(Child(control::CommentsBox)), "one\t");
}

TEST_F(ActionPageTest, SpaceChoosesTheFocusedAnswerAndEnterPressesTheFocusedButton) {
    OpenActionPage();
    SetFocus(Child(control::NoButton));
    PressKey(VK_SPACE, ' ');
    EXPECT_EQ(vote.VoteChoice, 0);
    EXPECT_EQ(SendMessageA(Child(control::NoButton), BM_GETCHECK, 0, 0), BST_CHECKED);
    SetFocus(Child(control::RecipientBox[1]));
    PressKey(VK_SPACE, ' ');
    EXPECT_EQ(SendMessageA(Child(control::RecipientBox[1]), BM_GETCHECK, 0, 0), BST_CHECKED);
    // Enter on "Submit Your Vote" submits: here the vote is refused for want of a feed answer.
    NewBoxes();
    SetFocus(Child(control::SubmitButton));
    PressKey(VK_RETURN, '\r');
    EXPECT_EQ(NewBoxes().size(), 1u);
    EXPECT_NE(GetWindowLongA(Child(control::SubmitButton), GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
}

TEST_F(ActionPageTest, EveryControlOfThePageIsATabStop) {
    OpenActionPage();
    for (int id : {1, 2, 6, 7, 8, 9, 107, 12, 13, 501}) {
        SCOPED_TRACE(id);
        EXPECT_NE(GetWindowLongA(Child(id), GWL_STYLE) & WS_TABSTOP, 0);
    }
}

// Oleacc names an edit by the static control before it in Z-order; the program's labels are
// painted, so each edit has a hidden label with the painted text just before it.
TEST_F(ActionPageTest, EachEditIsNamedByItsPaintedLabel) {
    OpenActionPage();
    EXPECT_EQ(AccessibleName(Child(control::CommentsBox)), "Your personal comments");
    EXPECT_EQ(AccessibleName(Child(control::FriendsBox)), "Friends emails");
    SendCommand(command::CmdSetupContacts);
    ASSERT_EQ(pages.PageMode, PageContacts);
    TypeInto(control::AptBox, "2B");
    const std::pair<int, const char*> fields[] = {
        {control::EmailBox, "Email"}, {control::FirstBox, "First"}, {control::LastBox, "Last"},
        {control::AddrBox, "Addr"},   {control::AptBox, "Apt"},     {control::CityBox, "City"},
        {control::ZipBox, "Zip5"},    {control::PhoneBox, "Phone"},
    };
    for (const auto& [id, name] : fields) {
        SCOPED_TRACE(name);
        HWND label = GetWindow(Child(id), GW_HWNDPREV);
        EXPECT_EQ(GetDlgCtrlID(label), 0x7000 + id);
        EXPECT_EQ(ClassOf(label), "Static");
        EXPECT_EQ(WindowText(label), name);
        EXPECT_FALSE(IsWindowVisible(label));
        // Wine and Windows differ here: Windows takes a superclass of the system's edit for an
        // edit and reads the label; Wine's oleacc takes SUPEREDITCLASS for some other window and
        // reads its text.
        EXPECT_EQ(AccessibleName(Child(id)), WindowText(Child(id)));
    }
    // The labels go with their page.
    SendCommand(command::CmdActionPage);
    EXPECT_EQ(Child(0x7000 + control::EmailBox), nullptr);
}

TEST_F(ActionPageTest, TabWalksTheButtonsOfAnInformationPage) {
    OpenActionPage();
    pages.PageMode = PageInfo;
    pages.InfoKind = InfoDonate;
    SendCommand(command::CmdShowPage);
    SetFocus(Child(control::Donate10Button));
    EXPECT_EQ(TabWalk(4), (std::vector<int>{231, 232, 234, 230}));
    EXPECT_EQ(TabWalk(1, true), (std::vector<int>{234}));
}
