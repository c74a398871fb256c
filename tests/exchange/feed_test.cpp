// The action feed against the loopback server: the request as sent, and what each feed does to
// the slots, the actions menu, the alert and the page that opens.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/action_slots.h"
#include "platform/command_ids.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "exchange/exchange_fixture.h"
#include "support/feed_builder.h"
#include "support/window_driver.h"

namespace {

// Each test calls Open once and then runs exchanges with Apply, or with the base class's helpers
// when the raw body matters. The results are read from the program's globals, the registry and the
// window's controls.
class Feed : public ExchangeFixture {
  protected:
    // A recorded activist, the window hidden in the tray, the server listening.
    void Open(const char* email = TestEmail) {
        // Without an address, state and ZIP are empty too, so the expected request then has three
        // empty values.
        bool someone = email && *email;
        RecordActivist(email, someone ? "VA" : "", someone ? "22204" : "");
        OpenWindow();
        StartServer();
    }
    bool Apply(const TestFeed& feed) { return RefreshWithFeed(EncodeTestFeed(feed)); }

    // The feed request exactly as the format gives it, with the values as given.
    static std::string FeedRequestText(const std::string& email, const std::string& state,
                                       const std::string& zip5, int autoFlag) {
        return "GET /cgi-bin/voxmain.cgi?email=" + email +
               "&ver=1.09&time=" + startup.TimeStampText + "&state=" + state + "&zip5=" + zip5 +
               "&auto=" + std::to_string(autoFlag) + "&ser=" + TestSerial +
               " HTTP/1.0\r\nUser-Agent: Mozilla 5.0\r\nHost: 127.0.0.1:18080\r\n"
               "Connection: Close\r\nAccept: */*\r\n\r\n";
    }
};

} // namespace

TEST_F(Feed, RequestCarriesTheCurrentActivist) {
    Open();
    // An empty body is enough, since only the request is examined.
    ASSERT_TRUE(RefreshWith(RespondOk("")));
    ASSERT_EQ(Server().RequestCount(), 1u);
    EXPECT_EQ(Server().LastRequest(), FeedRequestText("ann@example.org", "VA", "22204", 0));
}

TEST_F(Feed, RequestWithoutACurrentActivistSendsEmptyValues) {
    Open(nullptr);
    ASSERT_TRUE(RefreshWith(RespondOk("")));
    ASSERT_EQ(Server().RequestCount(), 1u);
    EXPECT_EQ(Server().LastRequest(), FeedRequestText("", "", "", 0));
}

TEST_F(Feed, RequestCarriesTheSystemTimeOfEachRequest) {
    // The high half then the low half of the system time, 16 upper-case hexadecimal digits,
    // taken anew for every request.
    Open();
    auto now = [] {
        FILETIME time;
        GetSystemTimeAsFileTime(&time);
        // Joins the two halves into one number, so that times can be compared even when the low
        // half has wrapped around.
        return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    uint64_t previous = 0;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The clock is read on both sides of the exchange, so the time sent must lie between the
        // two readings, both ends included.
        uint64_t before = now();
        ASSERT_TRUE(RefreshWith(RespondOk("")));
        uint64_t after = now();
        std::string request = Server().LastRequest();
        size_t at = request.find("&time=");
        ASSERT_NE(at, std::string::npos);
        // The text "&time=" is six characters long, so the value starts at at + 6 and runs up to
        // the next ampersand.
        std::string stamp = request.substr(at + 6, request.find('&', at + 6) - at - 6);
        ASSERT_EQ(stamp.size(), 16u) << stamp;
        ASSERT_EQ(stamp.find_first_not_of("0123456789ABCDEF"), std::string::npos) << stamp;
        uint64_t sent = std::stoull(stamp, nullptr, 16);
        EXPECT_GE(sent, before);
        EXPECT_LE(sent, after);
        EXPECT_GT(sent, previous);
        // The cast keeps the lower 32 bits, the last eight of the sixteen digits.
        EXPECT_EQ(startup.TimeStampLow, static_cast<uint32_t>(sent));
        previous = sent;
        // The system time advances in steps of some milliseconds; without a pause two quick
        // requests could carry the same stamp and fail the strict comparison with previous.
        Sleep(50);
    }
}

TEST_F(Feed, TypedValuesAreEncodedAndNeverTooLongForTheRequest) {
    // Values typed into the contact form; blanks encode to three bytes each.
    std::string blanks(127, ' ');
    // With no address this writes nothing to the registry. The values below then go straight into
    // CurrentActivist, where no stored record stands behind them.
    RecordActivist(nullptr, "", "");
    // The blank, the line break and the colon each need escaping; the line break would otherwise
    // end the request line in the middle of the address.
    CopyText(contacts.CurrentActivist.email, "a b@x.org\r\nX-Injected: 1");
    CopyText(contacts.CurrentActivist.state, blanks.c_str());
    CopyText(contacts.CurrentActivist.zip5, blanks.c_str());
    OpenWindow();
    StartServer();
    ASSERT_TRUE(RefreshWith(RespondOk("")));
    ASSERT_EQ(Server().RequestCount(), 1u);
    std::string request = Server().LastRequest();
    std::string encodedBlanks;
    for (int i = 0; i < 127; ++i)
        encodedBlanks += "%20";
    std::string line = request.substr(0, request.find("\r\n"));
    // The at sign, the dots and the hyphen stay as typed, while the blank becomes %20, the line
    // break %0D%0A and the colon %3A.
    EXPECT_EQ(line.rfind("GET /cgi-bin/voxmain.cgi?email=a%20b@x.org%0D%0AX-Injected%3A%201&", 0),
              0u);
    // Each field of 127 blanks grows to 381 characters, and both must arrive whole, with the
    // following parameters still in place.
    EXPECT_NE(line.find("&state=" + encodedBlanks + "&zip5=" + encodedBlanks + "&auto=0&"),
              std::string::npos);
    // Had the line break gone out raw, the rest of the address would stand in the request as a
    // header line of its own.
    EXPECT_EQ(request.find("\r\nX-Injected"), std::string::npos);
    EXPECT_EQ(request.substr(request.size() - 4), "\r\n\r\n");
}

TEST_F(Feed, RequestsLongerThanTheUsualBufferAreSentWhole) {
    std::string blanks(127, ' ');
    RecordActivist(nullptr, "", "");
    // Copying 128 bytes takes the 127 blanks and the closing zero that c_str() supplies, so each
    // field ends up as a terminated string.
    for (char* field : {contacts.CurrentActivist.email, contacts.CurrentActivist.state,
                        contacts.CurrentActivist.zip5})
        memcpy(field, blanks.c_str(), 128);
    OpenWindow();
    StartServer();
    ASSERT_TRUE(RefreshWith(RespondOk("")));
    ASSERT_EQ(Server().RequestCount(), 1u);
    std::string request = Server().LastRequest();
    // The three encoded values alone make 3 * 381 = 1143 characters. The check of the ending below
    // then shows that the tail was not cut off.
    EXPECT_GT(request.size(), 1000u);
    EXPECT_EQ(request.substr(request.size() - 4), "\r\n\r\n");
}

TEST_F(Feed, TimerRefreshOfTheHiddenWindowSendsAutoOne) {
    Open();
    HideWindowToTray();
    // The answer is scripted by hand because this exchange starts from the timer and not from the
    // menu command that RefreshWith sends. It has to be in place before the message goes out.
    Server().Script(RespondOk(""));
    // Sending the timer's message directly starts the refresh without waiting for the interval to
    // pass.
    SendMessageA(mainWindow.Window, WM_TIMER, timer::TimerRefresh, 0);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Server().RequestCount(), 1u);
    EXPECT_EQ(Server().LastRequest(), FeedRequestText("ann@example.org", "VA", "22204", 1));
    // The flag is back at 0 after the exchange, so a later refresh from the menu does not inherit
    // it.
    EXPECT_EQ(tray.AutoRefresh, 0);
}

TEST_F(Feed, SixActionsFillTheSlotsAndTheMenu) {
    Open();
    TestFeed six = ActionsFeed(6);
    six.UpdateSize = 123456;
    ASSERT_TRUE(Apply(six));
    EXPECT_EQ(slots.SlotCount, 6);
    EXPECT_EQ(feed.ActionCount, 6u);
    EXPECT_EQ(feed.UpdateSize, 123456u);
    for (int i = 0; i < SlotTotal; ++i) {
        const ActionSlot& slot = slots.Slot[i];
        EXPECT_EQ(slot.Reserved, static_cast<uint32_t>(1000 + i));
        EXPECT_EQ(std::string(slot.QuestionCode), "q" + std::to_string(i));
        EXPECT_EQ(std::string(slot.Text), "Text of action " + std::to_string(i));
        // The slot keeps the entry whole, with the tilde and the code behind it; only the box on
        // the page shows the part before the tilde.
        EXPECT_STREQ(slot.Recipients[2], "Newspaper~ppr1");
        EXPECT_EQ(std::string(slot.Link), "http://example.org/" + std::to_string(i));
        EXPECT_EQ(ItemLabel(i), std::to_string(i + 1) + ": Title " + std::to_string(i));
        EXPECT_FALSE(ItemGrayed(i)) << i;
    }
    // The first action not voted on opens.
    EXPECT_EQ(slots.CurrentSlot, 0);
    EXPECT_STREQ(slots.CurrentQuestionCode, "q0");
    EXPECT_EQ(pages.PageMode, PageAction);
    EXPECT_EQ(exchange.ExchangeKind, ExchangeIdle);
    EXPECT_EQ(boxes.Count(), 0u);
    ShowWindowNormally();
    // Gives the window time to paint before its picture is saved. The picture is not compared with
    // anything.
    PumpMessages(200);
    SaveWindowPng(mainWindow.Window, "feed_six_actions");
}

TEST_F(Feed, ThreeAfterSixLeaveTheLastThreeAsTheyWere) {
    Open();
    ASSERT_TRUE(Apply(ActionsFeed(6)));
    // The vote is recorded after the first feed. Slot 4 would turn gray if the second feed went
    // through all six slots, but that feed has only three records, so the item must stay enabled.
    RecordVote(TestEmail, "q4");
    TestFeed three;
    for (int n : {10, 11, 12})
        three.Slots.push_back(ActionSlotNumber(n));
    ASSERT_TRUE(Apply(three));
    EXPECT_EQ(slots.SlotCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ItemLabel(i), std::to_string(i + 1) + ": Title " + std::to_string(10 + i));
    // Slots 3 to 5 lie beyond SlotCount now, yet their labels and question codes from the first
    // feed remain.
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(ItemLabel(i), std::to_string(i + 1) + ": Title " + std::to_string(i));
        EXPECT_EQ(std::string(slots.Slot[i].QuestionCode), "q" + std::to_string(i));
        EXPECT_FALSE(ItemGrayed(i)) << "not refreshed by the second feed: " << i;
    }
}

TEST_F(Feed, ActionCountZeroStillReadsSlotZero) {
    Open();
    TestFeed none = ActionsFeed(1);
    // The count says 0 while the feed still holds one record, which is read all the same, so
    // SlotCount becomes 1.
    none.ActionCount = 0;
    ASSERT_TRUE(Apply(none));
    EXPECT_EQ(slots.SlotCount, 1);
    EXPECT_EQ(ItemLabel(0), "1: Title 0");
    EXPECT_FALSE(ItemGrayed(0));
    // A slot that no feed has filled keeps its initial label and stays grayed.
    EXPECT_EQ(ItemLabel(1), "Action Page 1");
    EXPECT_TRUE(ItemGrayed(1));
    EXPECT_EQ(slots.CurrentSlot, 0);
}

TEST_F(Feed, ActionCountNineReadsSix) {
    Open();
    ASSERT_TRUE(Apply(ActionsFeed(9)));
    // The count is kept as sent, 9, while SlotCount stops at the six slots there are.
    EXPECT_EQ(feed.ActionCount, 9u);
    EXPECT_EQ(slots.SlotCount, 6);
    EXPECT_STREQ(slots.Slot[5].QuestionCode, "q5");
    EXPECT_EQ(ItemLabel(5), "6: Title 5");
    EXPECT_EQ(MenuItemId(ActionsMenu(), 6), 0u); // the separator is untouched
}

TEST_F(Feed, LowerCaseTagIsAFeed) {
    Open();
    TestFeed lower = ActionsFeed(2);
    lower.Tag = "dvoxfeed";
    ASSERT_TRUE(Apply(lower));
    EXPECT_EQ(slots.SlotCount, 2);
    EXPECT_EQ(ItemLabel(1), "2: Title 1");
}

TEST_F(Feed, AnythingElseIsNoFeed) {
    Open();
    ASSERT_TRUE(RefreshWithFeed("Xnot a feed at all"));
    // The exchange itself ends normally, as the assertion above shows; the body just leaves the
    // slots and the menu in their initial state.
    EXPECT_EQ(slots.SlotCount, 0);
    EXPECT_EQ(ItemLabel(0), "Action Page 0");
    EXPECT_EQ(slots.CurrentSlot, NoSlot);
}

TEST_F(Feed, AllVotedOpensTheForwardPage) {
    // Both rounds use one window. In the second, the slots filled by the first feed are still
    // there behind the three new ones, and the forward page must open again.
    for (int count : {6, 3}) {
        SCOPED_TRACE(count);
        // The fixture's window survives into the second round, so opening it again is skipped.
        if (!mainWindow.Window)
            Open();
        for (int n = 0; n < count; ++n)
            RecordVote(TestEmail, ("q" + std::to_string(n)).c_str());
        ASSERT_TRUE(Apply(ActionsFeed(count)));
        EXPECT_EQ(slots.CurrentSlot, ForwardSlot);
        EXPECT_STREQ(slots.CurrentQuestionCode, "forwardlink");
        EXPECT_EQ(pages.PageMode, PageInfo);
        EXPECT_EQ(pages.InfoKind, InfoForward);
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(ItemGrayed(i)) << i;
    }
}

TEST_F(Feed, FirstActionNotVotedOpens) {
    Open();
    RecordVote(TestEmail, "q0");
    ASSERT_TRUE(Apply(ActionsFeed(3)));
    EXPECT_TRUE(ItemGrayed(0));
    EXPECT_FALSE(ItemGrayed(1));
    EXPECT_FALSE(ItemGrayed(2));
    // The search passes over slot 0, whose q0 is voted on, and stops at slot 1 although slot 2 is
    // open too.
    EXPECT_EQ(slots.CurrentSlot, 1);
    EXPECT_STREQ(slots.CurrentQuestionCode, "q1");
    EXPECT_EQ(pages.PageMode, PageAction);
}

TEST_F(Feed, VotesOfAnotherActivistDoNotCount) {
    Open(nullptr);
    // The vote is stored under another address and no activist is current, so q0 counts as not
    // voted on.
    RecordVote("bob@example.org", "q0");
    ASSERT_TRUE(Apply(ActionsFeed(2)));
    EXPECT_FALSE(ItemGrayed(0));
    EXPECT_EQ(slots.CurrentSlot, 0);
}

// An address the contact form rejected is still the current one; it must not name a key.
TEST_F(Feed, AnUncheckedAddressMakesNoKeyWhenTheMenuIsGrayed) {
    Open();
    // A backslash separates keys in a registry path, so used as a name this address would create a
    // key "left" with another one inside it.
    CopyText(contacts.CurrentActivist.email, "left\\unchecked");
    ASSERT_TRUE(Apply(ActionsFeed(2)));
    EXPECT_FALSE(ItemGrayed(0));
    // Opening, unlike creating, succeeds only if the key exists, so the check itself leaves no key
    // behind.
    HKEY made = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Narvel\\Voxtally\\activists\\left", 0,
                            KEY_READ, &made),
              ERROR_SUCCESS);
    // EXPECT_NE lets the test go on after a failure, so a key that did open still has to be
    // closed.
    if (made)
        RegCloseKey(made);
}

TEST_F(Feed, DirectiveInSlotZeroOpensItsPage) {
    Open();
    TestFeed directive = ActionsFeed(2);
    // Only slot 0 is replaced; slot 1 remains an ordinary action. The directive still becomes the
    // current slot, but shows an information page in place of an action page.
    directive.Slots[0] = DirectiveSlot("message", "News", "A message to all", "http://x.org/");
    ASSERT_TRUE(Apply(directive));
    EXPECT_EQ(ItemLabel(0), "1: News");
    EXPECT_EQ(slots.CurrentSlot, 0);
    EXPECT_EQ(pages.PageMode, PageInfo);
    EXPECT_EQ(pages.InfoKind, InfoMessage);
    EXPECT_STREQ(pages.InfoTitle, "News");
    EXPECT_STREQ(pages.InfoText, "A message to all");
}

TEST_F(Feed, RecipientChecksComeFromTheLastCharacter) {
    Open();
    TestFeed checks = ActionsFeed(2);
    const char* entries[RecipientTotal] = {"Senators~sen1", "House~hse0", "", "Paper~ppr2",
                                           "Mayor~may1"};
    for (int k = 0; k < RecipientTotal; ++k)
        checks.Slots[0].Recipients[k] = entries[k];
    ASSERT_TRUE(Apply(checks));
    // The stored state is the digit and not a yes or no: "Senators~sen1" gives 1, "House~hse0"
    // gives 0 and "Paper~ppr2" gives 2. Only 1 checks the box.
    const uint8_t* got = slotMemory.SlotRecipientChecks[0];
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[1], 0);
    EXPECT_NE(got[2], 1); // empty: unchecked
    EXPECT_EQ(got[3], 2); // not 1: unchecked
    EXPECT_EQ(got[4], 1);
    // Slot 0's page is open: the boxes show the feed's defaults.
    EXPECT_EQ(IsDlgButtonChecked(mainWindow.Window, control::RecipientBox[0]), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(mainWindow.Window, control::RecipientBox[1]), BST_UNCHECKED);
}

TEST_F(Feed, AFeedReplacesTheCheckStatesOfThePageOnScreen) {
    Open();
    ASSERT_TRUE(Apply(ActionsFeed(2)));
    ASSERT_EQ(slots.CurrentSlot, 0);
    HWND senators = Child(control::RecipientBox[0]);
    ASSERT_NE(senators, nullptr);
    // Sets the box against the feed's default, so that the 1 expected after the second feed can't
    // be a leftover of the user's choice.
    SendMessageA(senators, BM_SETCHECK, BST_UNCHECKED, 0);
    HWND comments = Child(control::CommentsBox);
    ASSERT_NE(comments, nullptr);
    SetWindowTextA(comments, "typed before the feed");

    ASSERT_TRUE(Apply(ActionsFeed(2)));
    EXPECT_EQ(slotMemory.SlotRecipientChecks[0][0], 1);
    // Unlike the check states, typed comments outlive the feed: they are saved for the slot and
    // shown again in the box.
    EXPECT_STREQ(slotMemory.SlotComments[0], "typed before the feed");
    EXPECT_EQ(WindowText(Child(control::CommentsBox)), "typed before the feed");
}

TEST_F(Feed, AlertFlagOneStartsTheBlinking) {
    Open();
    // The rounds that must not blink come first, and flag 2 shows that only the value 1 counts,
    // not any value other than zero.
    for (uint32_t flag : {0u, 2u, 1u}) {
        TestFeed alert = ActionsFeed(1);
        alert.AlertFlag = flag;
        ASSERT_TRUE(Apply(alert));
        EXPECT_EQ(feed.AlertFlag, flag);
        // KillTimer succeeds only for a running timer.
        EXPECT_EQ(KillTimer(mainWindow.Window, timer::TimerBlink) != FALSE, flag == 1) << flag;
    }
}

TEST_F(Feed, TruncatedFeedReadsMissingPartsAsEmpty) {
    Open();
    std::string body = EncodeTestFeed(ActionsFeed(6));
    // "Text of" is seven characters long, so the body ends inside the text of slot 2, before its
    // recipients and link.
    size_t cut = body.find("Text of action 2") + 7;
    ASSERT_TRUE(RefreshWithFeed(body.substr(0, cut)));
    EXPECT_EQ(slots.SlotCount, 6);
    EXPECT_STREQ(slots.Slot[2].Title, "Title 2");
    EXPECT_STREQ(slots.Slot[2].Text, "Text of");
    EXPECT_STREQ(slots.Slot[2].Recipients[0], "");
    // The count at the front still says six, so these slots are read from beyond the end: numbers
    // become 0, texts become empty, and the label is just the position, such as "4: ".
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(slots.Slot[i].Reserved, 0u);
        EXPECT_STREQ(slots.Slot[i].QuestionCode, "");
        EXPECT_EQ(ItemLabel(i), std::to_string(i + 1) + ": ");
    }
    EXPECT_EQ(slots.CurrentSlot, 0);
}

TEST_F(Feed, OverlongTextsAreCutAndTheRestStillRead) {
    Open();
    TestFeed longTexts = ActionsFeed(2);
    TestSlot& slot = longTexts.Slots[0];
    // Each text is longer than what the slot keeps: 40 against 15 characters, 300 against 255,
    // 3000 against 1663, 201 against 127 and 400 against 127. In the menu the title is cut
    // further, to 124, because "1: " and the closing zero take four of the label's 128 bytes.
    slot.QuestionCode = std::string(40, 'c');
    slot.Title = std::string(300, 'T');
    slot.Text = std::string(3000, 'x');
    // The digit is character 201, far behind the 127 that are kept, so the check state is right
    // only if it is taken before the entry is cut.
    slot.Recipients[0] = std::string(200, 'r') + "1";
    slot.Link = std::string(400, 'l');
    ASSERT_TRUE(Apply(longTexts));
    const ActionSlot& got = slots.Slot[0];
    EXPECT_EQ(std::string(got.QuestionCode), std::string(15, 'c'));
    EXPECT_EQ(std::string(got.Title), std::string(255, 'T'));
    EXPECT_EQ(std::string(got.Text), std::string(1663, 'x'));
    EXPECT_EQ(std::string(got.Recipients[0]), std::string(127, 'r'));
    EXPECT_EQ(slotMemory.SlotRecipientChecks[0][0], 1); // the entry's real last character
    EXPECT_EQ(std::string(got.Link), std::string(127, 'l'));
    // The menu label is cut to its 128-byte buffer.
    EXPECT_EQ(ItemLabel(0), "1: " + std::string(124, 'T'));
    // The next record is read from where the long texts really end.
    EXPECT_STREQ(slots.Slot[1].QuestionCode, "q1");
    EXPECT_EQ(ItemLabel(1), "2: Title 1");
}

TEST_F(Feed, ANewFeedSetsThePageOnScreenAsANewPageWouldShowIt) {
    Open();
    ShowWindow(mainWindow.Window, SW_SHOWNORMAL);
    SetForegroundWindow(mainWindow.Window);
    ASSERT_TRUE(Apply(ActionsFeed(2)));
    ASSERT_EQ(slots.CurrentSlot, 0);
    // What the user did on the page: typed a comment (the box has the focus), voted, changed
    // two boxes.
    HWND comments = Child(control::CommentsBox);
    ASSERT_NE(comments, nullptr);
    SetFocus(comments);
    SetWindowTextA(comments, "typed before the feed");
    // Selects an answer without recording a vote, so q0 still counts as open and slot 0 is shown
    // again after the next feed.
    SendMessageA(Child(control::YesButton), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(Child(control::RecipientBox[0]), BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageA(Child(control::RecipientBox[1]), BM_SETCHECK, BST_CHECKED, 0);

    TestFeed next = ActionsFeed(2);
    // The first digit contradicts the user's change to box 0, and the captions are new, so old
    // states or old captions would show up in the checks below.
    const char* entries[RecipientTotal] = {"Both senators~sen1", "The house~hse1", "The paper~ppr0",
                                           "The governor~gov0", "The mayor~may0"};
    for (int k = 0; k < RecipientTotal; ++k)
        next.Slots[0].Recipients[k] = entries[k];
    ASSERT_TRUE(Apply(next));

    // A caption is the part of the entry before the tilde.
    const char* captions[RecipientTotal] = {"Both senators", "The house", "The paper",
                                            "The governor", "The mayor"};
    const UINT checks[RecipientTotal] = {BST_CHECKED, BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED,
                                         BST_UNCHECKED};
    for (int k = 0; k < RecipientTotal; ++k) {
        HWND box = Child(control::RecipientBox[k]);
        ASSERT_NE(box, nullptr) << k;
        EXPECT_EQ(WindowText(box), captions[k]) << k;
        EXPECT_EQ(IsDlgButtonChecked(mainWindow.Window, control::RecipientBox[k]), checks[k]) << k;
    }
    EXPECT_EQ(IsDlgButtonChecked(mainWindow.Window, control::YesButton), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(mainWindow.Window, control::NoButton), BST_UNCHECKED);
    // The page has been made anew, so the handle in comments may be dead; the box is looked up
    // again by its id.
    EXPECT_EQ(WindowText(Child(control::CommentsBox)), "typed before the feed");
    EXPECT_EQ(GetFocus(), Child(control::CommentsBox));
    // The box lost the focus when its page was made anew, so its text was taken then.
    EXPECT_STREQ(notes.CommentsText, "typed before the feed");
    HWND list = Child(control::ActivistList);
    ASSERT_NE(list, nullptr);
    // One activist is recorded, so the list has a single entry, and it must be selected.
    ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
    // LB_GETTEXT takes no buffer length, so the array must be large enough by itself; the address
    // needs 15 characters and the closing zero.
    char entry[128] = {};
    SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(entry));
    EXPECT_STREQ(entry, "ann@example.org");
}

TEST_F(Feed, RecipientBoxesOfANewFeedStandOneUnderTheOther) {
    Open();
    ShowWindow(mainWindow.Window, SW_SHOWNORMAL);
    // Gives the top edge of box k inside the window, or -1 if the page has no such box.
    // GetWindowRect reports screen coordinates, which depend on where the window stands, hence the
    // conversion.
    auto top = [](int k) -> long {
        HWND box = Child(control::RecipientBox[k]);
        if (!box)
            return -1;
        RECT rect{};
        GetWindowRect(box, &rect);
        POINT corner{rect.left, rect.top};
        ScreenToClient(mainWindow.Window, &corner);
        return corner.y;
    };
    struct Case {
        const char* House; // the second entry; "0..." shows no box
        long Tops[RecipientTotal];
    };
    // The boxes stand 20 pixels apart from 253 on. A box left out takes up no space: without the
    // house, the third box moves from 293 to 273 and those below it follow. The first case is
    // repeated to show that the box comes back and the others move down again.
    const Case cases[] = {
        {"House~hse0", {253, 273, 293, 313, 333}},
        {"0 no house~hse0", {253, -1, 273, 293, 313}},
        {"House~hse0", {253, 273, 293, 313, 333}},
    };
    for (const Case& c : cases) {
        TestFeed next = ActionsFeed(2);
        next.Slots[0].Recipients[1] = c.House;
        ASSERT_TRUE(Apply(next));
        for (int k = 0; k < RecipientTotal; ++k)
            EXPECT_EQ(top(k), c.Tops[k]) << c.House << ", box " << k;
    }
}

TEST_F(Feed, AFeedToTheHiddenWindowLeavesItHidden) {
    Open();
    // Recording an activist makes the window open hidden; if it were visible already, the checks
    // below would mean nothing.
    ASSERT_FALSE(IsWindowVisible(mainWindow.Window));
    for (int round = 0; round < 2; ++round) { // a new page, then the same page again
        ASSERT_TRUE(Apply(ActionsFeed(2)));
        EXPECT_FALSE(IsWindowVisible(mainWindow.Window)) << round;
        // Tests the window's own style bit as well, since IsWindowVisible also takes parent
        // windows into account.
        EXPECT_FALSE(GetWindowLongA(mainWindow.Window, GWL_STYLE) & WS_VISIBLE) << round;
    }
}
