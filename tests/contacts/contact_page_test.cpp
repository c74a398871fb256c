#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "contacts/contact_fields.h"
#include "model/state_codes.h"
#include "window/page_controls.h"
#include "platform/command_ids.h"
#include "platform/control_table.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "window/commands.h"
#include "contacts/contact_fixture.h"
#include "support/window_driver.h"

namespace {
using Boxes = std::vector<std::string>;
// The key above the records; its "last" value names the current address.
constexpr char Activists[] = "Software\\Narvel\\Voxtally\\activists";

bool Checked(int id) {
    return SendMessageA(Child(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}
// With nothing selected CB_GETCURSEL gives CB_ERR, which is -1, and that becomes a text no state
// code can equal.
std::string SelectedState() {
    HWND box = Child(control::StateBox);
    LRESULT index = SendMessageA(box, CB_GETCURSEL, 0, 0);
    if (index < 0)
        return "<none>";
    // CB_GETLBTEXT is not told the buffer's size, so the buffer has to be larger than the longest
    // entry and its terminator.
    char code[8] = {};
    SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(code));
    return code;
}
} // namespace

TEST_F(ContactPageTest, ControlsStandAsTheirTableSaysInCreationOrder) {
    OpenContactPage();
    std::vector<int> expectedOrder;
    for (const ControlRow& row : ContactControls) {
        SCOPED_TRACE(row.Name);
        HWND control = Child(row.Id);
        ASSERT_NE(control, nullptr);
        EXPECT_STRCASEEQ(ClassOf(control).c_str(), row.ClassName);
        RECT place = ClientRectOf(control);
        EXPECT_EQ(place.left, row.X);
        EXPECT_EQ(place.top, row.Y);
        EXPECT_EQ(place.right - place.left, row.Width);
        if (row.Id != control::StateBox) { // a closed drop-down list is as high as its field
            EXPECT_EQ(place.bottom - place.top, row.Height);
        }
        // A drop-down list keeps its scroll bar style for the list it opens.
        DWORD wanted = row.Id == control::StateBox ? row.Style & ~WS_VSCROLL : row.Style;
        DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
        EXPECT_EQ(style & wanted, wanted);
        DWORD exStyle = static_cast<DWORD>(GetWindowLongA(control, GWL_EXSTYLE));
        EXPECT_EQ((exStyle & WS_EX_CLIENTEDGE) != 0, row.ExStyle == WS_EX_CLIENTEDGE);
        if (row.TextLimit) {
            EXPECT_EQ(SendMessageA(control, EM_GETLIMITTEXT, 0, 0), row.TextLimit);
        }
        if (row.Id != control::StateBox) {
            EXPECT_EQ(WindowText(control), row.Text);
        }
        // The edits and the state list each follow the hidden label that names them.
        for (int named : {201, 202, 203, 204, 205, 206, 208, 209, 2001})
            if (row.Id == named)
                expectedOrder.push_back(0x7000 + named);
        expectedOrder.push_back(row.Id);
    }
    std::vector<int> order;
    for (HWND child = GetWindow(mainWindow.Window, GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT))
        order.push_back(GetDlgCtrlID(child));
    EXPECT_EQ(order, expectedOrder);

    // A few values as they are meant to be, not only as the table holds them.
    EXPECT_EQ(ClientRectOf(Child(control::EmailBox)).left, 73);
    EXPECT_EQ(SendMessageA(Child(control::ZipBox), EM_GETLIMITTEXT, 0, 0), 5);
    EXPECT_EQ(SendMessageA(Child(control::AptBox), EM_GETLIMITTEXT, 0, 0), 16);
    EXPECT_EQ(ClassOf(Child(control::PhoneBox)), "SUPEREDITCLASS");
    EXPECT_EQ(WindowText(Child(control::AddUpdateButton)), "Add / Update");
    EXPECT_TRUE(Checked(211));
    for (int id = 212; id <= 215; ++id)
        EXPECT_FALSE(Checked(id));

    HWND states = Child(control::StateBox);
    ASSERT_EQ(SendMessageA(states, CB_GETCOUNT, 0, 0), 55);
    std::vector<std::string> codes;
    for (int index = 0; index < 55; ++index) {
        char code[8] = {};
        SendMessageA(states, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(code));
        codes.push_back(code);
    }
    EXPECT_EQ(codes, std::vector<std::string>(std::begin(StateCodes), std::end(StateCodes)));
    EXPECT_EQ(codes[2], "AS");
    EXPECT_EQ(codes[41], "PR");
    EXPECT_EQ(codes[54], "WY");
    EXPECT_EQ(SelectedState(), "<none>");

    HWND list = Child(control::ActivistList);
    EXPECT_STRCASEEQ(ClassOf(list).c_str(), "LISTBOX");
    RECT listPlace = ClientRectOf(list);
    EXPECT_EQ(listPlace.left, 23);
    EXPECT_EQ(listPlace.top, 353);
    EXPECT_EQ(listPlace.right - listPlace.left, 250);
    EXPECT_EQ(listPlace.bottom - listPlace.top, 40);
    DWORD listStyle = static_cast<DWORD>(GetWindowLongA(list, GWL_STYLE));
    EXPECT_EQ(listStyle & page_style::ActivistList, page_style::ActivistList);
    EXPECT_EQ(listStyle & (LBS_SORT | LBS_NOTIFY), 0u);
    EXPECT_TRUE(GetWindowLongA(list, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    SaveWindowPng(mainWindow.Window, "contact_page");
}

TEST_F(ContactPageTest, TheEmailBoxHasTheFocusWhenThePageOpens) {
    // With a record to load, the page fills its boxes on opening, and the focus must still end up
    // in the first one.
    SeedRecord("a@x.com");
    OpenContactPage();
    EXPECT_EQ(FocusedId(), control::EmailBox);
}

TEST_F(ContactPageTest, TabWalksTheEditsAndSkipsStateBox) {
    OpenContactPage();
    TypeInto(control::ZipBox, "12345"); // leaving an empty ZIP code shows a message
    SetFocus(Child(control::EmailBox));
    // 207 is absent because the state box is passed over, and 209 wraps round to 201. The backward
    // walk starts where this one ends and goes full circle as well.
    const int forward[] = {202, 203, 204, 205, 206, 208, 209, 201};
    for (int expected : forward) {
        PressTab(FocusedId());
        EXPECT_EQ(FocusedId(), expected);
    }
    const int backward[] = {209, 208, 206, 205, 204, 203, 202, 201};
    for (int expected : backward) {
        PressTab(FocusedId(), true);
        EXPECT_EQ(FocusedId(), expected);
    }
}

TEST_F(ContactPageTest, LeavingAFieldTrimsChecksAndWarns) {
    OpenContactPage();
    // A null Message means that no box may appear. The cases share one page and run in order, so
    // the last text typed into a box is what the record checks below find.
    struct Case {
        int Id;
        const char* Typed;
        const char* Shown;
        const char* Message;
    } cases[] = {
        {control::EmailBox, "  USER@Example.com ", "user@example.com", nullptr},
        {control::EmailBox, "jo@x", "jo@x", "Email format error."},
        {control::EmailBox, "   ", "   ", nullptr},
        {control::EmailBox, "", "", nullptr},
        {control::FirstBox, "  Ann \t", "Ann", nullptr},
        {control::AptBox, " 4B ", "4B", nullptr},
        {control::ZipBox, "", "", "Not enough digits in zip code."},
        {control::ZipBox, " 123", "123", "Not enough digits in zip code."},
        {control::ZipBox, "12345", "12345", nullptr},
        {control::PhoneBox, " 555-0100 ", "555-0100", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        TypeInto(c.Id, c.Typed);
        PressTab(c.Id);
        EXPECT_EQ(WindowText(Child(c.Id)), c.Shown);
        EXPECT_EQ(NewBoxes(), c.Message ? Boxes{c.Message} : Boxes{});
    }
    // What was left stands in the record in memory, a rejected text too.
    EXPECT_STREQ(contacts.CurrentActivist.zip5, "12345");
    // The text is turned to lower case before it is stored, even though it has no dot and fails
    // the format check.
    TypeInto(control::EmailBox, "Jo@X");
    PressTab(control::EmailBox);
    EXPECT_STREQ(contacts.CurrentActivist.email, "jo@x");
    EXPECT_STREQ(contacts.CurrentActivist.first, "Ann");
}

TEST_F(ContactPageTest, AddUpdateChecksInOrderAndStoresTheRecord) {
    OpenContactPage();
    // Leaving an empty email box shows nothing, so this message comes from the save alone.
    PressButton(control::AddUpdateButton);
    EXPECT_EQ(NewBoxes(), Boxes{"Email address is required."});

    // Each step fills the field the previous message asked for, so the save gets exactly one check
    // further. Where two boxes are expected, the first comes from leaving the field and the second
    // from the save: "a@b" fails both checks, while "123" fails only the first and the save moves
    // on to the state.
    struct Step {
        int Id;
        const char* Typed;
        Boxes Expected;
    } steps[] = {
        {control::EmailBox, "a@b", {"Email format error.", "Not a valid email format"}},
        {control::EmailBox, "Ann@Example.com", {"First name is required."}},
        {control::FirstBox, "Ann", {"Last name is required."}},
        {control::LastBox, "Lee", {"Street address is required."}},
        {control::AddrBox, "1 Elm St", {"City is required."}},
        {control::CityBox, "Oakland", {"Zip code is required."}},
        {control::ZipBox,
         "123",
         {"Not enough digits in zip code.", "You haven't selected your state."}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Typed);
        TypeInto(step.Id, step.Typed);
        PressButton(control::AddUpdateButton); // the field is left as the button takes the focus
        EXPECT_EQ(NewBoxes(), step.Expected);
    }
    // Nothing may be written until every check has passed.
    EXPECT_FALSE(UserKeyExists(RecordKey("ann@example.com")));

    // CB_SETCURSEL sends the parent no notification, so "CA" reaches the record only because the
    // save reads the box itself.
    SendMessageA(Child(control::StateBox), CB_SETCURSEL, 5, 0);
    SendMessageA(Child(215), BM_CLICK, 0, 0); // "Dr."
    PressButton(control::AddUpdateButton);
    EXPECT_EQ(NewBoxes(), Boxes{"Contact information for ann@example.com has been updated."});
    std::string key = RecordKey("ann@example.com");
    // The stored number counts from the first button: 215 - 211 = 4.
    EXPECT_EQ(UserValue(key, "hon"), "4");
    EXPECT_EQ(UserValue(key, "first"), "Ann");
    EXPECT_EQ(UserValue(key, "last"), "Lee");
    EXPECT_EQ(UserValue(key, "addr"), "1 Elm St");
    // Fields that may stay empty are still written, as empty values.
    EXPECT_EQ(UserValue(key, "apt"), "");
    EXPECT_EQ(UserValue(key, "city"), "Oakland");
    EXPECT_EQ(UserValue(key, "state"), "CA");
    EXPECT_EQ(UserValue(key, "zip5"), "123"); // only required at save time
    EXPECT_EQ(UserValue(key, "phone"), "");
    EXPECT_EQ(UserValue(Activists, "last"), "ann@example.com");
    EXPECT_EQ(ListCount(), 1);
    EXPECT_EQ(ListEntryText(0), "ann@example.com");
    EXPECT_EQ(ListSelection(), 0);
    EXPECT_EQ(contacts.ContactLoaded, 1);
    DWORD folder = GetFileAttributesA("C:\\Program Files\\Narvel\\Voxtally\\ann@example.com");
    // This has to be checked before the directory bit: INVALID_FILE_ATTRIBUTES has all bits set,
    // so the test below would pass for a missing folder.
    EXPECT_NE(folder, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(folder & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(ContactPageTest, OneRecordThenTwo) {
    OpenContactPage();
    EXPECT_EQ(Save("a@x.com"), Boxes{"Contact information for a@x.com has been updated."});
    // With only one record listed, a new address is added and the first record stays, although the
    // form was still showing it.
    EXPECT_EQ(Save("b@x.com"), Boxes{"Contact information for b@x.com has been updated."});
    ASSERT_EQ(ListCount(), 2);
    EXPECT_EQ(ListEntryText(0), "a@x.com");
    EXPECT_EQ(ListEntryText(1), "b@x.com");
    EXPECT_EQ(ListSelection(), 1);
    EXPECT_EQ(UserValue(Activists, "last"), "b@x.com");
    EXPECT_TRUE(UserKeyExists(RecordKey("a@x.com")));
    EXPECT_TRUE(UserKeyExists(RecordKey("b@x.com")));
}

TEST_F(ContactPageTest, ANewAddressWithTwoListedReplacesTheHighlightedRecord) {
    SeedRecord("a@x.com", "11111", false);
    SeedRecord("b@x.com");
    // Gives the record a subkey, which has to be deleted before the record's own key can go.
    SetUserValue(SubsKey("b@x.com"), "q1", "voted");
    OpenContactPage();
    ASSERT_EQ(ListCount(), 2);
    ASSERT_EQ(ListSelection(), 1);
    EXPECT_EQ(WindowText(Child(control::FirstBox)), "First of b@x.com");

    // Only the address is retyped, so the new record takes over the other fields of the old one,
    // as the first name below shows.
    TypeInto(control::EmailBox, "c@x.com");
    PressButton(control::AddUpdateButton);
    EXPECT_EQ(NewBoxes(), Boxes{"Contact information for c@x.com has been updated."});
    EXPECT_FALSE(UserKeyExists(SubsKey("b@x.com")));
    EXPECT_FALSE(UserKeyExists(RecordKey("b@x.com")));
    EXPECT_TRUE(UserKeyExists(RecordKey("a@x.com")));
    EXPECT_EQ(UserValue(RecordKey("c@x.com"), "first"), "First of b@x.com");
    ASSERT_EQ(ListCount(), 2);
    EXPECT_EQ(ListEntryText(0), "a@x.com");
    EXPECT_EQ(ListEntryText(1), "c@x.com");
    EXPECT_EQ(ListSelection(), 1);
    EXPECT_EQ(UserValue(Activists, "last"), "c@x.com");
}

TEST_F(ContactPageTest, AnUnchangedAddressIsRewrittenAndMovesToTheEnd) {
    // Seeded first but listed second: the list opens in the registry's order, which goes by name
    // here. After the save the rewritten entry stands last, since the list box does not sort.
    SeedRecord("b@x.com", "22222", false);
    SeedRecord("a@x.com");
    OpenContactPage();
    ASSERT_EQ(ListEntryText(0), "a@x.com");
    ASSERT_EQ(ListSelection(), 0);
    TypeInto(control::CityBox, "Albany");
    PressButton(control::AddUpdateButton);
    EXPECT_EQ(NewBoxes(), Boxes{"Contact information for a@x.com has been updated."});
    ASSERT_EQ(ListCount(), 2);
    EXPECT_EQ(ListEntryText(0), "b@x.com");
    EXPECT_EQ(ListEntryText(1), "a@x.com");
    EXPECT_EQ(ListSelection(), 1);
    EXPECT_EQ(UserValue(RecordKey("a@x.com"), "city"), "Albany");
    EXPECT_TRUE(UserKeyExists(RecordKey("b@x.com")));
}

// With nothing highlighted no entry makes room: the new address is a third entry until the
// list is built again, which lists only two records.
TEST_F(ContactPageTest, ANewAddressWithTwoListedAndNoneHighlightedIsAThirdEntry) {
    SeedRecord("a@x.com", "11111", false);
    SeedRecord("b@x.com");
    OpenContactPage();
    ASSERT_EQ(ListCount(), 2);
    SendMessageA(Child(control::ActivistList), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    TypeInto(control::EmailBox, "c@x.com");
    PressButton(control::AddUpdateButton);
    EXPECT_EQ(NewBoxes(), Boxes{"Contact information for c@x.com has been updated."});
    ASSERT_EQ(ListCount(), 3);
    EXPECT_EQ(ListEntryText(0), "a@x.com");
    EXPECT_EQ(ListEntryText(1), "b@x.com");
    EXPECT_EQ(ListEntryText(2), "c@x.com");
    EXPECT_EQ(ListSelection(), 2);
    // The record loaded before was replaced all the same.
    EXPECT_FALSE(UserKeyExists(RecordKey("b@x.com")));
    EXPECT_TRUE(UserKeyExists(RecordKey("a@x.com")));
    EXPECT_EQ(UserValue(Activists, "last"), "c@x.com");

    SendCommand(command::CmdActionPage);
    SendCommand(command::CmdSetupContacts);
    ASSERT_EQ(ListCount(), 2);
    EXPECT_EQ(ListEntryText(0), "a@x.com");
    EXPECT_EQ(ListEntryText(1), "c@x.com");
    EXPECT_EQ(ListSelection(), 1);
}

TEST_F(ContactPageTest, DeleteOfOneOfTwoMakesTheOtherCurrent) {
    SeedRecord("a@x.com", "11111", false);
    SetUserValue(SubsKey("a@x.com"), "q1", "voted");
    SeedRecord("b@x.com");
    SetUserValue(SubsKey("b@x.com"), "q2", "voted");
    // Each slot becomes a menu item, grayed if the current activist has a value of that code under
    // subs. With b current that is item 1 (q2); after the delete a is current and it is item 0
    // (q1).
    slots.SlotCount = 2;
    CopyText(slots.Slot[0].QuestionCode, "q1");
    CopyText(slots.Slot[1].QuestionCode, "q2");
    OpenContactPage();
    ASSERT_EQ(ListSelection(), 1);

    PressButton(control::DeleteButton);
    EXPECT_EQ(NewBoxes(), Boxes{});
    EXPECT_FALSE(UserKeyExists(RecordKey("b@x.com")));
    ASSERT_EQ(ListCount(), 1);
    EXPECT_EQ(ListEntryText(0), "a@x.com");
    EXPECT_EQ(ListSelection(), 0);
    EXPECT_EQ(UserValue(Activists, "last"), "a@x.com");
    EXPECT_STREQ(contacts.CurrentActivist.email, "a@x.com");
    EXPECT_EQ(WindowText(Child(control::EmailBox)), "a@x.com");
    EXPECT_EQ(WindowText(Child(control::ZipBox)), "11111");
    // The menu's gray items follow the new current activist.
    EXPECT_TRUE(MenuItemState(mainWindow.ActionsPopup, 0) & MF_GRAYED);
    EXPECT_FALSE(MenuItemState(mainWindow.ActionsPopup, 1) & MF_GRAYED);
}

TEST_F(ContactPageTest, DeleteOfTheOnlyRecordEmptiesTheFormAndRefusesAVote) {
    SeedRecord("a@x.com");
    OpenContactPage();
    PressButton(control::DeleteButton);
    EXPECT_EQ(NewBoxes(), Boxes{});
    EXPECT_EQ(ListCount(), 0);
    EXPECT_FALSE(UserKeyExists(RecordKey("a@x.com")));
    // The value itself is gone, not merely emptied, so no later start can pick up the deleted
    // address.
    EXPECT_EQ(UserValue(Activists, "last"), std::nullopt);
    EXPECT_STREQ(contacts.CurrentActivist.email, "");
    EXPECT_EQ(contacts.ContactLoaded, 0);
    EXPECT_EQ(WindowText(Child(control::EmailBox)), "");
    EXPECT_EQ(WindowText(Child(control::FirstBox)), "");
    EXPECT_EQ(SelectedState(), "<none>");
    EXPECT_TRUE(Checked(211));

    // With a question present, the vote is still refused for want of a contact, and the refusal
    // must come before anything is written under the old address.
    slots.SlotCount = 1;
    SendCommand(command::CmdSubmitVote);
    EXPECT_EQ(NewBoxes(),
              Boxes{"To vote you must first select \"Setup Contact Information\" from the menu."});
    // Nothing was created again for the deleted address.
    EXPECT_FALSE(UserKeyExists(RecordKey("a@x.com")));
}

TEST_F(ContactPageTest, DeleteOfAnAddressTypedAndNeverSavedLeavesTheListedRecords) {
    SeedRecord("a@x.com", "11111", false);
    SeedRecord("b@x.com");
    OpenContactPage();
    TypeInto(control::EmailBox, "typed@x.com");
    // Leaving the box puts the typed address into the record in memory, so the delete aims at a
    // key that was never created. Neither listed record may be taken in its place, not even the
    // highlighted one.
    PressTab(control::EmailBox);
    PressButton(control::DeleteButton);
    EXPECT_TRUE(UserKeyExists(RecordKey("a@x.com")));
    EXPECT_TRUE(UserKeyExists(RecordKey("b@x.com")));
    EXPECT_FALSE(UserKeyExists(RecordKey("typed@x.com")));
    EXPECT_EQ(ListCount(), 2);
    // The first listed record is current again, and the form agrees with it.
    EXPECT_EQ(ListSelection(), 0);
    EXPECT_STREQ(contacts.CurrentActivist.email, "a@x.com");
    EXPECT_EQ(WindowText(Child(control::EmailBox)), "a@x.com");

    TypeInto(control::EmailBox, "not an address");
    PressTab(control::EmailBox);
    // Takes the warning for the malformed address out of the way, so the one box counted below is
    // the delete's own.
    NewBoxes();
    PressButton(control::DeleteButton);
    EXPECT_EQ(NewBoxes().size(), 1u);
    EXPECT_EQ(ListCount(), 2);
}

TEST_F(ContactPageTest, AListClickSwitchesTheCurrentActivistAndRegraysTheMenu) {
    SeedRecord("a@x.com", "11111", false);
    SetUserValue(SubsKey("a@x.com"), "q1", "voted");
    SeedRecord("b@x.com");
    slots.SlotCount = 1;
    CopyText(slots.Slot[0].QuestionCode, "q1");
    CopyText(slots.Slot[0].Title, "First question");
    OpenContactPage();
    ASSERT_EQ(ListSelection(), 1);

    // One click has to move everything together: the highlight, both addresses in memory, the
    // form, the stored "last" value and the gray menu items. The menu numbers questions from 1, so
    // slot 0 reads "1: First question".
    ClickListEntry(0);
    EXPECT_EQ(ListSelection(), 0);
    EXPECT_STREQ(contacts.CurrentActivist.email, "a@x.com");
    EXPECT_STREQ(contacts.LoadedEmail, "a@x.com");
    EXPECT_EQ(WindowText(Child(control::FirstBox)), "First of a@x.com");
    EXPECT_EQ(UserValue(Activists, "last"), "a@x.com");
    EXPECT_TRUE(MenuItemState(mainWindow.ActionsPopup, 0) & MF_GRAYED);
    EXPECT_EQ(MenuItemText(mainWindow.ActionsPopup, 0), "1: First question");

    ClickListEntry(1);
    EXPECT_STREQ(contacts.CurrentActivist.email, "b@x.com");
    EXPECT_FALSE(MenuItemState(mainWindow.ActionsPopup, 0) & MF_GRAYED);

    // A click below the entries reloads the highlighted record over unsaved typing.
    TypeInto(control::FirstBox, "unsaved");
    // Index 5 lies below the two entries, so the highlight stays on entry 1, but the click still
    // loads that record again.
    ClickListEntry(5);
    EXPECT_EQ(ListSelection(), 1);
    EXPECT_EQ(WindowText(Child(control::FirstBox)), "First of b@x.com");
    EXPECT_EQ(NewBoxes(), Boxes{});
}

TEST_F(ContactPageTest, LoadingSetsButtonsAndStateOnlyFromKnownValues) {
    SeedRecord("a@x.com", "11111", false);
    SetUserValue(RecordKey("a@x.com"), "hon", "9");
    SetUserValue(RecordKey("a@x.com"), "state", "");
    SeedRecord("b@x.com"); // hon 4, state NY
    OpenContactPage();
    EXPECT_TRUE(Checked(215));
    EXPECT_EQ(SelectedState(), "NY");
    ClickListEntry(0);
    EXPECT_TRUE(Checked(215)); // hon 9 leaves the buttons as they were
    EXPECT_FALSE(Checked(211));
    EXPECT_EQ(SelectedState(), "AL"); // the first entry that begins with the empty text
}

TEST_F(ContactPageTest, ClearEmptiesOnlyTheForm) {
    SeedRecord("a@x.com");
    OpenContactPage();
    PressButton(control::ClearButton);
    // The form alone is emptied, and the honorific goes back to the first button. The record in
    // memory, the list and the registry keep their contents, as the checks after the loop show.
    for (const FieldControl& field : FieldControls)
        EXPECT_EQ(WindowText(Child(field.Id)), "") << field.Id;
    EXPECT_EQ(SelectedState(), "<none>");
    EXPECT_TRUE(Checked(211));
    EXPECT_FALSE(Checked(215));
    EXPECT_STREQ(contacts.CurrentActivist.email, "a@x.com");
    EXPECT_STREQ(contacts.CurrentActivist.zip5, "12345");
    EXPECT_EQ(ListCount(), 1);
    EXPECT_EQ(UserValue(Activists, "last"), "a@x.com");
    EXPECT_EQ(NewBoxes(), Boxes{});
}

// A record key that refuses to be written: the save stops at its first value.
TEST_F(ContactPageTest, AFailedWriteNamesTheValueAndStopsTheSave) {
    std::string key = RecordKey("locked@x.com");
    HKEY locked = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &locked, nullptr),
              ERROR_SUCCESS);
    SECURITY_DESCRIPTOR denyAll;
    InitializeSecurityDescriptor(&denyAll, SECURITY_DESCRIPTOR_REVISION);
    // A list with no entries grants access to nobody, whereas passing no list at all would grant
    // it to everyone.
    ACL emptyAcl;
    InitializeAcl(&emptyAcl, sizeof emptyAcl, ACL_REVISION);
    SetSecurityDescriptorDacl(&denyAll, TRUE, &emptyAcl, FALSE);
    LONG set = RegSetKeySecurity(locked, DACL_SECURITY_INFORMATION, &denyAll);
    // Access is checked when a key is opened, so this handle keeps its full rights; the new
    // security applies to those who open the key from now on.
    RegCloseKey(locked);
    ASSERT_EQ(set, ERROR_SUCCESS);
    HKEY probe = nullptr;
    // If full access is still granted, the write could not be made to fail, so the test is skipped
    // and not reported as broken.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &probe) == ERROR_SUCCESS) {
        RegCloseKey(probe);
        GTEST_SKIP() << "this registry does not enforce key security";
    }
    OpenContactPage();
    ASSERT_EQ(ListCount(), 1); // the key is listed, as any record key is
    // "hon" is the first value written, and its failure ends the save: one box, no success
    // message, no new entry, no highlight and no "last" value.
    EXPECT_EQ(Save("locked@x.com"), Boxes{"hon failed to store correctly"});
    EXPECT_EQ(ListCount(), 1);
    EXPECT_EQ(ListSelection(), -1);
    EXPECT_EQ(UserValue(Activists, "last"), std::nullopt);
}
