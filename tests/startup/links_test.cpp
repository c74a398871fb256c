// The Help items, the home site, the information pages' buttons and the clipboard, in the real
// main window. Addresses are observed where the shell delivers them: a recorder registered for
// http, https and mailto in the test prefix.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/action_slots.h"
#include "model/installation.h"
#include "platform/command_ids.h"
#include "shell/main_window.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "window/commands.h"
#include "deployment_settings.h"
#include "support/expected_messages.h"
#include "support/message_boxes.h"
#include "support/window_driver.h"
#include "support/opened_addresses.h"

namespace {

// Opens the main window inside the test process, sets the program's shared state (pages, slots,
// contacts, feed) directly and then sends menu commands or clicks page buttons. The results are
// read from the opened addresses, the message boxes, the clipboard and the state itself. Addresses
// arrive with a delay, so a test waits for a number of them, and where an extra one must be ruled
// out it pumps messages and looks again. The recorder has to be registered before a command opens
// an address.
constexpr DWORD OpenTimeout = 15000;
const std::string WebHost = std::string("http://") + settings::ServerWebHost;

class Links : public testing::Test {
  protected:
    void SetUp() override {
        // Comes first, so that an address is not handed to whatever else the system has registered
        // for it.
        RegisterAddressRecorder();
        ASSERT_NE(OpenMainWindow(GetModuleHandleA(nullptr)), nullptr);
        // No welcome boxes or first refresh in the middle of a test.
        KillTimer(mainWindow.Window, timer::TimerWelcome);
        KillTimer(mainWindow.Window, timer::TimerFirstRefresh);
    }

    // The fields are set before the command, which builds the page from them. The empty default
    // clears a link that an earlier page left behind.
    static void ShowInfoPage(int32_t kind, const char* link = "") {
        pages.PageMode = PageInfo;
        pages.InfoKind = kind;
        CopyText(pages.InfoLink, link);
        SendCommand(command::CmdShowPage);
    }

    // Returns as soon as one address is there, so it does not notice one that comes later. With
    // none it reports the failure and returns an empty string.
    static std::string OnlyOpened() {
        std::vector<std::string> opened = WaitForOpenedAddresses(1, OpenTimeout);
        EXPECT_EQ(opened.size(), 1u);
        return opened.empty() ? "" : opened[0];
    }

    // As a member it exists before SetUp opens the window.
    MessageBoxWatcher boxes_;
};

// The account as the payment service's query carries it.
std::string EscapedAccount() {
    std::string escaped;
    for (char c : std::string(settings::DonationAccount))
        escaped += c == '@' ? "%40" : c == '.' ? "%2e" : std::string(1, c);
    return escaped;
}

// The item and amount go in unchanged, so callers pass them already escaped: "25%2e00" stands for
// 25.00.
std::string PaymentAddress(const char* item, const char* amount) {
    return std::string("https://") + settings::PaymentHost +
           "/cgi-bin/webscr?cmd=_xclick&business=" + EscapedAccount() +
           "&item_name=Narvel&item_number=" + item + "&amount=" + amount +
           "&no_shipping=0&no_note=1&tax=0&currency_code=USD&bn=PP%2dDonationsBF&charset=UTF%2d8";
}

TEST_F(Links, EmailUsAddressesSupportWithTheVersionInTheSubject) {
    SendCommand(command::CmdEmailUs);
    std::string address = OnlyOpened();
    EXPECT_EQ(address, std::string("mailto:") + settings::SupportAddress +
                           "?subject=Voxtally%20Help " + ProgramVersion);
    // The 8 is the length of "subject=", so the text begins just after the equals sign. The
    // version is written out here, and a new ProgramVersion needs this line changed too.
    EXPECT_EQ(PercentDecoded(address.substr(address.find("subject=") + 8)), "Voxtally Help 1.09");
}

TEST_F(Links, HowToOpensTheHelpOfThePageShown) {
    // The mode alone is set, without showing the page, because it is what decides which help
    // opens.
    pages.PageMode = PageAction;
    SendCommand(command::CmdHowTo);
    // Waiting for the first address before asking for the second fixes their order, so the list
    // can be compared without sorting.
    ASSERT_EQ(WaitForOpenedAddresses(1, OpenTimeout).size(), 1u);
    pages.PageMode = PageContacts;
    SendCommand(command::CmdHowTo);
    std::vector<std::string> opened = WaitForOpenedAddresses(2, OpenTimeout);
    EXPECT_EQ(opened,
              (std::vector<std::string>{WebHost + "/vx_help1.php", WebHost + "/vx_help2.php"}));

    pages.PageMode = PageInfo;
    SendCommand(command::CmdHowTo);
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{"For help with this page please email "
                                                       "through the \"Email Us\"selection under "
                                                       "the \"Help\" menu."});
    pages.PageMode = PageInstall;
    // On the installation page the command does nothing: the box count stays at 1 and the
    // addresses at 2.
    SendCommand(command::CmdHowTo);
    EXPECT_EQ(boxes_.Count(), 1u);
    // Gives a wrongly opened address half a second to be logged before the count is read.
    PumpMessages(500);
    EXPECT_EQ(OpenedAddresses().size(), 2u);
}

TEST_F(Links, DonationButtonsOpenThePaymentAddresses) {
    SendCommand(command::CmdDonate);
    EXPECT_EQ(pages.PageMode, PageInfo);
    EXPECT_EQ(pages.InfoKind, InfoDonate);
    EXPECT_STREQ(pages.InfoTitle, "Won't You Make A Donation To Help The Work?");
    EXPECT_EQ(std::string(pages.InfoText)
                  .rfind("Narvel provides this program to you and all our "
                         "services for no charge.",
                         0),
              0u);
    ASSERT_NE(Child(control::Donate25Button), nullptr);
    ClickControl(control::Donate25Button);
    std::string address = OnlyOpened();
    EXPECT_EQ(address, PaymentAddress("Voxtally_25", "25%2e00"));
    EXPECT_NE(address.find("item_number=Voxtally_25&amount=25%2e00"), std::string::npos);

    // The two clicks follow each other without a wait, so their addresses may be logged in either
    // order; both lists are sorted before they are compared.
    ClickControl(control::Donate10Button);
    ClickControl(control::Donate100Button);
    std::vector<std::string> opened = WaitForOpenedAddresses(3, OpenTimeout);
    std::sort(opened.begin(), opened.end());
    std::vector<std::string> expected = {PaymentAddress("Voxtally_10", "10%2e00"),
                                         PaymentAddress("Voxtally_100", "100%2e00"),
                                         PaymentAddress("Voxtally_25", "25%2e00")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened, expected);
}

TEST_F(Links, CopyAddressPutsThePostalAddressOnTheClipboard) {
    SendCommand(command::CmdDonate);
    ASSERT_NE(Child(control::CopyAddressButton), nullptr);
    ClickControl(control::CopyAddressButton);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle stays the clipboard's: the text is copied while it is locked and before
    // CloseClipboard, and the handle is not freed.
    HANDLE data = GetClipboardData(CF_TEXT);
    std::string text = data ? static_cast<const char*>(GlobalLock(data)) : "(nothing)";
    if (data)
        GlobalUnlock(data);
    CloseClipboard();
    EXPECT_EQ(text, settings::PostalAddress);
    // Two line breaks make three lines, none of them ended by a break after the last.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(Links, WebLinkPageOpensOnlyWebAddresses) {
    struct Case {
        const char* Link;
        bool Opened;
    };
    // The scheme counts in capitals as well as small letters. The other links are refused for
    // another scheme, a plain path, a missing second slash or no text at all.
    const Case cases[] = {
        {"http://example.org/petition", true},
        {"HTTPS://example.org/Secure", true},
        {"file:///C:/windows/system32/notepad.exe", false},
        {"javascript:alert(1)", false},
        {"C:\\windows\\system32\\notepad.exe", false},
        {"http:/example.org", false},
        {"", false},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Link);
        ShowInfoPage(InfoWeblink, c.Link);
        // The button is there for a refused link too, so the refusal happens on the click.
        ASSERT_NE(Child(control::OkButton), nullptr);
        ClickControl(control::OkButton);
        if (c.Opened)
            expected.push_back(c.Link);
    }
    // Anything opened has been logged by the time this last address is.
    SendCommand(command::CmdEmailUs);
    expected.push_back(std::string("mailto:") + settings::SupportAddress +
                       "?subject=Voxtally%20Help " + ProgramVersion);
    // Three addresses are expected, two web links and the closing mailto. The list is read again
    // after the pumping, so a refused link that did open would appear as a fourth and break the
    // comparison.
    std::vector<std::string> opened = WaitForOpenedAddresses(expected.size(), OpenTimeout);
    PumpMessages(500);
    opened = OpenedAddresses();
    std::sort(opened.begin(), opened.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened, expected);
}

TEST_F(Links, OkOnTheUpgradePageStartsTheDownload) {
    feed.UpdateSize = 0; // refused at once, which shows the command ran
    ShowInfoPage(InfoUpgrade);
    ASSERT_NE(Child(control::OkButton), nullptr);
    ClickControl(control::OkButton);
    EXPECT_EQ(boxes_.LastText(), expected::UpdateUnavailable);
}

TEST_F(Links, OkOnTheForwardPageOpensTheFullWebPage) {
    // The address is made from the current slot and its question code; the code has to come back
    // as qnum.
    slots.CurrentSlot = ForwardSlot;
    CopyText(slots.CurrentQuestionCode, "forwardlink");
    ShowInfoPage(InfoForward);
    ASSERT_NE(Child(control::OkButton), nullptr);
    ClickControl(control::OkButton);
    std::string address = OnlyOpened();
    EXPECT_EQ(address.rfind(WebHost + "/cgi-bin/forward.cgi?", 0), 0u) << address;
    EXPECT_NE(address.find("qnum=forwardlink"), std::string::npos) << address;
}

TEST_F(Links, HomeSiteCarriesTheActivistAndTheIndexPage) {
    CopyText(contacts.CurrentActivist.email, "pat@example.org");
    CopyText(contacts.CurrentActivist.first, "Pat");
    CopyText(contacts.CurrentActivist.zip5, "22204");
    // A real slot is chosen first, so that NoSlot at the end proves the command cleared it.
    slots.CurrentSlot = 2;
    SendCommand(command::CmdHomeSite);
    // Decoded before comparing, so that the expected texts can hold a plain @ and plain slashes.
    std::string address = PercentDecoded(OnlyOpened());
    EXPECT_EQ(address.rfind(WebHost + "/cgi-bin/forward.cgi?email=pat@example.org&", 0), 0u)
        << address;
    EXPECT_NE(address.find("&first=Pat&"), std::string::npos) << address;
    EXPECT_NE(address.find("&zip5=22204&"), std::string::npos) << address;
    const std::string end = "&qlink=" + WebHost + "/main_index.php&tref=voxmain&lf=1";
    // Without this check a shorter address would make the unsigned subtraction below wrap round to
    // a huge position.
    ASSERT_GE(address.size(), end.size());
    EXPECT_EQ(address.substr(address.size() - end.size()), end);
    EXPECT_EQ(slots.CurrentSlot, NoSlot);
}

TEST_F(Links, DonationKeepsTheCommentsOfTheActionPageButTermsDoNot) {
    // Leaves exactly one action, so the action page has something to show and a comments box to
    // type in.
    ResetSlots(slots);
    slots.SlotCount = 1;
    CopyText(slots.Slot[0].QuestionCode, "q0");
    CopyText(slots.Slot[0].Title, "An action");
    SendCommand(command::CmdActionPage);
    ASSERT_NE(Child(control::CommentsBox), nullptr);
    SetWindowTextA(Child(control::CommentsBox), "First thoughts");
    SendCommand(command::CmdDonate);
    SendCommand(command::CmdActionPage);
    // The box is looked up again after each change of page, because a handle from before may no
    // longer be valid.
    ASSERT_NE(Child(control::CommentsBox), nullptr);
    EXPECT_EQ(WindowText(Child(control::CommentsBox)), "First thoughts");

    SetWindowTextA(Child(control::CommentsBox), "Second thoughts");
    SendCommand(command::CmdTerms);
    EXPECT_EQ(pages.PageMode, PageInfo);
    EXPECT_EQ(pages.InfoKind, InfoTerms);
    EXPECT_STREQ(pages.InfoTitle, "VOXTALLY End User License Agreement");
    EXPECT_NE(Child(control::TermsBox), nullptr);
    SendCommand(command::CmdActionPage);
    // The terms page did not save the second text, so the action page comes back with the one the
    // donation page had kept.
    EXPECT_EQ(WindowText(Child(control::CommentsBox)), "First thoughts");
}

} // namespace
