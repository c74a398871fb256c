// Page switches and the controls each leaves, directive slots, the alert grace, the teardowns,
// the terms box and the clipboard commands.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "model/action_slots.h"
#include "model/long_texts.h"
#include "platform/command_ids.h"
#include "shell/main_window.h"
#include "state/program_state.h"
#include "window/commands.h"
#include "window/page_controls.h"
#include "window/terms_box.h"
#include "shell_fixture.h"
#include "support/window_driver.h"

namespace {
// Command numbers. The tests send 50 themselves and count 51 in the recorded commands to see
// whether a page build ended the alert.
constexpr int AlertOn = 50, AlertOff = 51;

// The expected button, 25 pixels high, as left, top, right and bottom: x 308, y 363, width 160
// gives {308, 363, 468, 388}.
ControlInfo Button(int id, const char* text, int x, int y, int width) {
    return {id, "Button", text, {x, y, x + width, y + 25}};
}

// Opens the main window before each test, so a test that needs other start-up state can't use this
// fixture. The helpers write the global slots first and build the page afterwards, because the
// build reads them.
class PagesTest : public ShellTest {
  protected:
    void SetUp() override {
        ASSERT_NE(Open(), nullptr);
        KillTimer(window, 55);
    }
    // Selects slot index as the action page would, with that question code.
    void SelectSlot(int index, const char* code) {
        slots.CurrentSlot = index;
        strcpy(slots.CurrentQuestionCode, code);
        // A selection may lie outside the table, such as NoSlot. It must not index Slot, so the
        // code then stands in CurrentQuestionCode alone.
        if (index >= 0 && index < SlotTotal)
            strcpy(slots.Slot[index].QuestionCode, code);
        // Asks for the action page even for a directive code; the build itself may turn that into
        // an information page, so the tests check PageMode afterwards.
        ShowPage(PageAction);
    }
    // Copies without a length check: the strings must fit the slot's fields, terminator included.
    void FillSlot(int index, const char* title, const char* text, const char* link) {
        ActionSlot& slot = slots.Slot[index];
        strcpy(slot.Title, title);
        strcpy(slot.Text, text);
        strcpy(slot.Link, link);
        // The count is 6 whichever slot is filled, so any index from 0 to 5 lies within it.
        slots.SlotCount = 6;
    }
};

// The controls stand in the order in which ChildControls lists them, since the two vectors are
// compared element by element.
struct InfoPageCase {
    int Kind;
    std::vector<ControlInfo> Controls;
};
} // namespace

TEST_F(PagesTest, EachInformationPageHasItsControls) {
    const InfoPageCase cases[] = {
        {InfoThanks,
         {Button(230, "Donate $10", 23, 363, 160), Button(231, "Donate $25", 223, 363, 160),
          Button(232, "Donate $100", 423, 363, 160)}},
        {InfoUpgrade, {Button(233, "OK", 308, 363, 160)}},
        {InfoMessage, {}},
        {InfoWeblink, {Button(233, "OK", 308, 363, 160)}},
        {InfoTerms, {{227, "Edit", TermsText, {258, 48, 583, 348}}}},
        {InfoDonate,
         {Button(230, "Donate $10", 23, 163, 160), Button(231, "Donate $25", 223, 163, 160),
          Button(232, "Donate $100", 423, 163, 160),
          Button(234, "Copy Address To Clipboard", 223, 283, 250)}},
        {InfoForward, {Button(233, "OK", 308, 363, 160)}},
    };
    // Each page in turn, from the contact page and from each other: nothing of the page before
    // is left.
    for (const InfoPageCase& page : cases) {
        SCOPED_TRACE(page.Kind);
        ShowPage(PageInfo, page.Kind);
        EXPECT_EQ(ChildControls(), page.Controls);
        for (const ControlInfo& control : page.Controls) {
            HWND child = Child(control.Id);
            // The terms box is an edit control, so the button style and system font don't apply;
            // the next test checks its own style and font.
            if (control.Id == 227)
                continue;
            EXPECT_TRUE(GetWindowLongA(child, GWL_STYLE) & BS_DEFPUSHBUTTON);
            EXPECT_EQ(SendMessageA(child, WM_GETFONT, 0, 0), 0); // the system font
        }
    }
}

TEST_F(PagesTest, TermsBoxIsAScrollingEditWithTheTermsFont) {
    ShowPage(PageInfo, InfoTerms);
    HWND box = Child(227);
    ASSERT_NE(box, nullptr);
    LONG style = GetWindowLongA(box, GWL_STYLE);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_TRUE(style & ES_AUTOVSCROLL);
    // The box isn't read-only by style. Its refusal of typing has to come from TermsEditProc,
    // which is why the window procedure is checked below.
    EXPECT_FALSE(style & ES_READONLY);
    EXPECT_TRUE(GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(box, WM_GETFONT, 0, 0)),
              mainWindow.FontTerms.get());
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(box, GWLP_WNDPROC)), TermsEditProc);
    EXPECT_EQ(WindowText(box), TermsText);
    // rfind with position 0 can match only at the very start, so this is a "starts with" test.
    EXPECT_EQ(std::string(TermsText).rfind("TERMS AND CONDITIONS", 0), 0u);
    SaveWindowPng(window, "page_terms");
}

struct DirectiveCase {
    const char* Code;
    int Mode;
    int Kind;
    bool HasOk;
};
// The code must match exactly: a capital letter, a trailing space or an extra "s" makes it an
// ordinary question, which stays on the action page.
TEST_F(PagesTest, DirectiveSlotsBecomeTheirInformationPages) {
    const DirectiveCase cases[] = {
        {"upgrade", PageInfo, InfoUpgrade, true},  {"message", PageInfo, InfoMessage, false},
        {"weblink", PageInfo, InfoWeblink, true},  {"forwardlink", PageInfo, InfoForward, true},
        {"Upgrade", PageAction, InfoNone, false},  {"upgrade ", PageAction, InfoNone, false},
        {"weblinks", PageAction, InfoNone, false}, {"q17", PageAction, InfoNone, false},
    };
    for (const DirectiveCase& directive : cases) {
        SCOPED_TRACE(directive.Code);
        FillSlot(2, "Slot two's title", "Slot two's text", "http://example.org/two");
        // Removes the OK button of the previous case; otherwise the check for control 233 could
        // pass on a leftover.
        ShowPage(PageInfo, InfoMessage); // a page without controls in between
        // Kind and title are reset to values that no directive gives, so the checks below show
        // whether this selection wrote them.
        pages.InfoKind = InfoNone;
        strcpy(pages.InfoTitle, "left over");
        SelectSlot(2, directive.Code);
        EXPECT_EQ(pages.PageMode, directive.Mode);
        EXPECT_EQ(pages.InfoKind, directive.Kind);
        EXPECT_EQ(Child(233) != nullptr, directive.HasOk);
        if (directive.Mode == PageInfo) {
            EXPECT_STREQ(pages.InfoTitle, "Slot two's title");
            EXPECT_STREQ(pages.InfoText, "Slot two's text");
            EXPECT_STREQ(pages.InfoLink, "http://example.org/two");
        } else {
            EXPECT_STREQ(pages.InfoTitle, "left over");
        }
    }
}

TEST_F(PagesTest, ForwardPageHasTheAllVotedTextsAndTheMainIndexLink) {
    // No slot is filled here, so the title, text and link can't come from one; they have to be the
    // program's own.
    SelectSlot(ForwardSlot, "forwardlink");
    EXPECT_EQ(pages.PageMode, PageInfo);
    EXPECT_EQ(pages.InfoKind, InfoForward);
    EXPECT_STREQ(pages.InfoTitle, "Please Visit Our Website For More Things To Do");
    EXPECT_STREQ(pages.InfoText, AllVotedText);
    EXPECT_EQ(std::string(AllVotedText).rfind("Thank you for your diligent participation.", 0), 0u);
    EXPECT_STREQ(pages.InfoLink, "http://127.0.0.1:18080/main_index.php");
    EXPECT_EQ(ChildControls(), (std::vector<ControlInfo>{Button(233, "OK", 308, 363, 160)}));
    SaveWindowPng(window, "page_forward");
}

TEST_F(PagesTest, ADirectiveWithoutASlotKeepsTheBuffers) {
    strcpy(pages.InfoTitle, "kept title");
    strcpy(pages.InfoText, "kept text");
    strcpy(pages.InfoLink, "http://kept");
    // The kind of page follows from the current question code alone, while the three buffers are
    // only written when there is a slot to copy from.
    SelectSlot(NoSlot, "message");
    EXPECT_EQ(pages.PageMode, PageInfo);
    EXPECT_EQ(pages.InfoKind, InfoMessage);
    EXPECT_STREQ(pages.InfoTitle, "kept title");
    EXPECT_STREQ(pages.InfoText, "kept text");
    EXPECT_STREQ(pages.InfoLink, "http://kept");
}

TEST_F(PagesTest, ALongSlotTextIsCutAtTheInformationBuffer) {
    std::string text(1663, 'x');
    // The last character that should survive: 1023 characters plus the terminator fill 1024 bytes,
    // so indexes 0 to 1022 are kept and the other 640 are dropped.
    text[1022] = 'y';
    FillSlot(4, "Long", text.c_str(), "http://example.org/long");
    SelectSlot(4, "message");
    EXPECT_EQ(strlen(pages.InfoText), 1023u);
    EXPECT_EQ(pages.InfoText[1022], 'y');
}

TEST_F(PagesTest, UpgradePageSaysUpgradeCompleteOnceAfterAnUpgrade) {
    startup.JustUpgraded = 1;
    FillSlot(0, "New version", "A new version is ready.", "");
    SelectSlot(0, "upgrade");
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Upgrade complete."}));
    EXPECT_EQ(boxes.Boxes()[0].Caption, "Voxtally Message");
    EXPECT_EQ(startup.JustUpgraded, 0);
    // The flag was cleared with the first box, so building the same page again must leave the
    // count at 1.
    SelectSlot(0, "upgrade");
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(PagesTest, UpgradePageWithoutAnUpgradeSaysNothing) {
    SelectSlot(0, "upgrade");
    EXPECT_EQ(boxes.Count(), 0u);
}

// A build on the visible window uses up one grace and leaves the alert on. Once the grace is 0, a
// build sends AlertOff.
TEST_F(PagesTest, AlertGraceLetsOneVisiblePageBuildPassAfterStartUp) {
    // The page built while the window was created took one of the two.
    EXPECT_EQ(tray.AlertGrace, 1);
    SendCommand(AlertOn);
    // Forgets the commands sent so far, so the counts below cover the page builds only.
    sent.Clear();
    ShowPage(PageInfo, InfoMessage);
    EXPECT_EQ(tray.AlertGrace, 0);
    EXPECT_EQ(sent.CountCommand(AlertOff), 0);
    EXPECT_TRUE(TimerWasRunning(52));
    // Switches the alert on again, so that the next build, now without grace, has a running timer
    // to stop.
    SendCommand(AlertOn);
    ShowPage(PageInfo, InfoDonate);
    EXPECT_EQ(sent.CountCommand(AlertOff), 1);
    EXPECT_FALSE(TimerWasRunning(52));
    ShowPage(PageInfo, InfoMessage);
    // The count runs on from the build before: AlertOff is sent again although the alert is
    // already off.
    EXPECT_EQ(sent.CountCommand(AlertOff), 2);
}

TEST_F(PagesTest, PageBuildsOnAHiddenWindowLeaveTheAlertAlone) {
    SendCommand(11); // hide
    SendCommand(AlertOn);
    sent.Clear();
    // Three builds are more than the one grace left, so a hidden build that used it up would show
    // in both checks below.
    for (int i = 0; i < 3; ++i)
        ShowPage(PageInfo, InfoMessage);
    EXPECT_EQ(tray.AlertGrace, 1);
    EXPECT_EQ(sent.CountCommand(AlertOff), 0);
    EXPECT_TRUE(TimerWasRunning(52));
}

namespace {
// A hidden button with the wanted id, which a child window takes through the menu parameter. It
// belongs to the main window and is destroyed with it.
HWND MakeChild(int id) {
    return CreateWindowExA(0, "button", "x", WS_CHILD, 0, 0, 5, 5, mainWindow.Window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleA(nullptr), nullptr);
}
// Keeps the order of ids, so a result equal to the list passed in means that nothing was
// destroyed.
std::vector<int> Survivors(const std::vector<int>& ids) {
    std::vector<int> left;
    for (int id : ids)
        if (Child(id))
            left.push_back(id);
    return left;
}
const std::vector<int> InfoIds = {230, 231, 232, 234, 233, 227};
const std::vector<int> ActionIds = {2, 6, 7, 8, 9, 107, 108, 12, 13, 1, 501};
// 501 is in this list and in ActionIds, because the two pages share that control.
const std::vector<int> ContactIds = {201, 202, 203, 204, 205, 206, 208, 209,  211,
                                     212, 213, 214, 215, 221, 222, 223, 2001, 501};
const std::vector<int> OtherIds = {3, 207, 210, 216, 225, 226, 500, 2002};
} // namespace

TEST_F(PagesTest, TeardownsDestroyTheirOwnControlsOnly) {
    struct Teardown {
        void (*Run)();
        const std::vector<int>* Ids;
    };
    for (Teardown teardown :
         {Teardown{DestroyInfoControls, &InfoIds}, Teardown{DestroyActionControls, &ActionIds},
          Teardown{DestroyContactControls, &ContactIds}}) {
        // Makes whatever is missing, including what the turn before destroyed, so each teardown
        // starts with the controls of all the pages present. Existing ones are kept, so no id is
        // made twice here.
        for (const std::vector<int>* ids : {&InfoIds, &ActionIds, &ContactIds, &OtherIds})
            for (int id : *ids)
                if (!Child(id))
                    MakeChild(id);
        // The contact teardown does nothing while the mode is PageAction, as the next test shows,
        // so the mode is set before each run.
        pages.PageMode = PageContacts;
        teardown.Run();
        EXPECT_TRUE(Survivors(*teardown.Ids).empty());
        EXPECT_EQ(Survivors(OtherIds), OtherIds); // the installation page's and others stay
    }
}

TEST_F(PagesTest, ContactTeardownDoesNothingOnTheActionPage) {
    for (int id : ContactIds)
        if (!Child(id))
            MakeChild(id);
    // Set directly rather than through ShowPage, which would build a page and change the controls
    // under test.
    pages.PageMode = PageAction;
    DestroyContactControls();
    EXPECT_EQ(Survivors(ContactIds), ContactIds);
}

TEST_F(PagesTest, ActionAndContactPagesLeaveNothingOfAnInformationPage) {
    // Between them these three pages have every control of the information pages.
    for (int mode : {PageAction, PageContacts})
        for (int kind : {InfoDonate, InfoTerms, InfoForward}) {
            SCOPED_TRACE(std::to_string(mode) + " after " + std::to_string(kind));
            ShowPage(PageInfo, kind);
            // Without this check the test would also pass if the information page had never had a
            // control.
            ASSERT_FALSE(Survivors(InfoIds).empty());
            ShowPage(mode);
            EXPECT_TRUE(Survivors(InfoIds).empty());
        }
}

TEST_F(PagesTest, SetupContactsFromTheActionPageLeavesNoneOfItsControls) {
    ShowPage(PageAction);
    ASSERT_NE(Child(2), nullptr); // the comments box
    SendCommand(60);              // CmdSetupContacts
    ASSERT_EQ(pages.PageMode, PageContacts);
    std::vector<int> left = Survivors(ActionIds);
    EXPECT_EQ(left, std::vector<int>{501}); // the activist list is the contact page's too
}

// A plain TEST, because the PagesTest fixture opens the window before a test could set
// InstallMode.
TEST(PagesInstallMode, TheInstallationPageIsNeverRebuilt) {
    MessageBoxWatcher boxes;
    startup.InstallMode = 1;
    ASSERT_NE(OpenMainWindow(GetModuleHandleA(nullptr)), nullptr);
    // An extra child with an id of the installation page. Had the command torn the page down, this
    // handle could be dead.
    HWND marker = MakeChildEdit(225, "install button stand-in");
    SendCommand(7);
    EXPECT_EQ(pages.PageMode, PageInstall);
    EXPECT_TRUE(IsWindow(marker));
}

namespace {
void PutOnClipboard(const char* text) {
    ASSERT_TRUE(OpenClipboard(mainWindow.Window));
    EmptyClipboard();
    // The clipboard takes only movable memory, and CF_TEXT needs the terminating zero, hence the
    // extra byte.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
    strcpy(static_cast<char*>(GlobalLock(block)), text);
    GlobalUnlock(block);
    // From here the system owns the block, so it must not be freed or written to.
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}
// Returns an empty string both when the clipboard can't be opened and when it holds no text.
std::string ClipboardText() {
    std::string text;
    if (!OpenClipboard(mainWindow.Window))
        return text;
    // The handle stays the clipboard's: the text is copied out before CloseClipboard and the block
    // isn't freed.
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        text = static_cast<const char*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}
} // namespace

TEST_F(PagesTest, TermsBoxTakesNoTypingCuttingOrPasting) {
    ShowPage(PageInfo, InfoTerms);
    HWND box = Child(227);
    ASSERT_NE(box, nullptr);
    // Gives the paste attempts something to insert; with an empty clipboard they would change
    // nothing anyway.
    PutOnClipboard("PASTED");
    SendMessageA(box, EM_SETSEL, 5, 5);
    TypeChars(box, "typed");
    SendMessageA(box, WM_CHAR, '\b', 1); // Backspace
    SendMessageA(box, WM_CHAR, 0x16, 1); // Ctrl+V
    SendMessageA(box, WM_CHAR, 0x18, 1); // Ctrl+X
    SendMessageA(box, WM_CHAR, '\r', 1); // Enter
    SendMessageA(box, WM_PASTE, 0, 0);
    // Cutting needs a selection, or the text would stay the same whatever the box did.
    SendMessageA(box, EM_SETSEL, 0, 10);
    SendMessageA(box, WM_CUT, 0, 0);
    EXPECT_EQ(WindowText(box), TermsText);
    SendCommand(88); // the menu's Paste
    SendCommand(90); // and Cut
    EXPECT_EQ(WindowText(box), TermsText);
}

TEST_F(PagesTest, TermsBoxPassesTabAndDelete) {
    ShowPage(PageInfo, InfoTerms);
    HWND box = Child(227);
    ASSERT_NE(box, nullptr);
    std::string terms = TermsText;
    SendMessageA(box, EM_SETSEL, 0, 0);
    SendMessageA(box, WM_CHAR, '\t', 1);
    EXPECT_EQ(WindowText(box), "\t" + terms);
    SendMessageA(box, EM_SETSEL, 0, 6); // the tab and "TERMS"
    // Delete arrives as a key press and produces no WM_CHAR, unlike Backspace, so refusing
    // characters doesn't stop it.
    SendMessageA(box, WM_KEYDOWN, VK_DELETE, 1);
    EXPECT_EQ(WindowText(box), terms.substr(5));
}

TEST_F(PagesTest, CopyFromTheTermsBoxCopiesTheSelection) {
    ShowPage(PageInfo, InfoTerms);
    HWND box = Child(227);
    ASSERT_NE(box, nullptr);
    SetFocus(box);
    ASSERT_EQ(GetFocus(), box);
    SendMessageA(box, EM_SETSEL, 0, 20);
    // A known text first, so that a command that copies nothing is noticed.
    PutOnClipboard("before");
    SendCommand(89);
    EXPECT_EQ(ClipboardText(), std::string(TermsText, 20));
}

TEST_F(PagesTest, ClipboardCommandsActOnTheFocusedControl) {
    HWND edit = MakeChildEdit(300, "one two"); // an id no notification table knows
    SetFocus(edit);
    ASSERT_EQ(GetFocus(), edit);
    // Selects "one " with its space. Cutting leaves "two"; pasting at position 3, the end, then
    // gives "twoone ".
    SendMessageA(edit, EM_SETSEL, 0, 4);
    SendCommand(90); // Cut
    EXPECT_EQ(WindowText(edit), "two");
    EXPECT_EQ(ClipboardText(), "one ");
    SendMessageA(edit, EM_SETSEL, 3, 3);
    SendCommand(88); // Paste
    EXPECT_EQ(WindowText(edit), "twoone ");
    SendMessageA(edit, EM_SETSEL, 0, 3);
    SendCommand(89); // Copy
    EXPECT_EQ(ClipboardText(), "two");
    EXPECT_EQ(WindowText(edit), "twoone ");

    // Without a focus window nothing happens.
    SetFocus(nullptr);
    ASSERT_EQ(GetFocus(), nullptr);
    SendCommand(88);
    SendCommand(90);
    EXPECT_EQ(WindowText(edit), "twoone ");
    EXPECT_TRUE(IsWindow(window));
}
