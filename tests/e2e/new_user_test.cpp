// A new user's first session with the real program and the real server: the downloaded
// installer, the installation page, the contact page, the first feed, a vote, the thank-you
// page. Each step leaves a screenshot (docs/screenshots comes from this test, see
// scripts/demo-walkthrough).
#include <string>

#include "e2e/e2e_fixture.h"
#include "e2e/voxserver_admin.h"

namespace {
bool IsSerial(const std::string& text) {
    if (text.size() != 8)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}
} // namespace

TEST_F(EndToEnd, NewUserInstallsEntersDetailsGetsTheFeedAndVotes) {
    // The download, started from the user's Downloads folder, shows the installation page.
    std::string installer = UserDownloadsFolder() + "\\voxtally-setup.exe";
    ASSERT_TRUE(CopyFileA(ProgramUnderTest().c_str(), installer.c_str(), FALSE));
    ASSERT_NE(StartProgram(installer), 0u);
    HWND setup = WaitForMainWindow(InstallTitle, StartMs);
    ASSERT_TRUE(setup) << boxes.Report();
    ASSERT_TRUE(WaitForControl(setup, ids::Install, StartMs));
    EXPECT_TRUE(GetDlgItem(setup, ids::Quit));
    EXPECT_TRUE(GetDlgItem(setup, ids::Terms));
    Screenshot(setup, "1-installation-page");

    // Install: registered with Windows, copied, and the installed copy takes over.
    ClickControl(setup, ids::Install);
    HWND window = WaitForMainWindow(MainTitle, StartMs);
    ASSERT_TRUE(window) << boxes.Report();
    EXPECT_TRUE(WaitForNoMainWindow(InstallTitle, StartMs));
    EXPECT_TRUE(FileExists(InstallPath));
    EXPECT_NE(ReadRegistryText(HKEY_LOCAL_MACHINE, RunKey, "voxmain").find(InstallPath),
              std::string::npos);
    EXPECT_EQ(ReadRegistryText(HKEY_LOCAL_MACHINE, UninstallKey, "DisplayName"), "Voxtally");
    EXPECT_NE(ReadRegistryText(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString").find("/r"),
              std::string::npos);
    EXPECT_TRUE(WaitUntil([&] { return !FileExists(installer); }, StartMs))
        << "the installed copy removes the downloaded installer";
    std::string serial = ReadRegistryText(HKEY_LOCAL_MACHINE, ProductKey, "Serial");
    EXPECT_TRUE(IsSerial(serial)) << serial;

    // First run: the contact page with its welcome messages.
    ASSERT_TRUE(WaitForControl(window, ids::Email, StartMs)) << boxes.Report();
    EXPECT_TRUE(boxes.WaitFor("Welcome to the Voxtally program.", StartMs)) << boxes.Report();
    EXPECT_TRUE(boxes.WaitFor("Please start by entering the contact information", StartMs))
        << boxes.Report();
    Screenshot(window, "2-contact-page");

    // The first contact stored starts the first feed, which opens the first action.
    FillContactPage(window, Dana);
    Screenshot(window, "3-contact-details");
    boxes.Forget();
    ClickControl(window, ids::AddUpdate);
    EXPECT_TRUE(boxes.WaitFor(std::string("Contact information for ") + Dana.Email +
                                  " has been updated.\r\n\r\nIf this is your first time",
                              StartMs))
        << boxes.Report();
    ASSERT_TRUE(WaitForActionPage(window, ExchangeMs)) << boxes.Report();
    EXPECT_TRUE(boxes.WaitFor("We want the Voxtally program to be welcome", StartMs))
        << boxes.Report();
    EXPECT_TRUE(boxes.WaitFor("Wasn't that easy!", StartMs)) << boxes.Report();
    ASSERT_TRUE(Settle(window, StartMs));
    EXPECT_EQ(ReadRegistryText(HKEY_CURRENT_USER, ActivistsKey, "last"), Dana.Email);

    // The page is the campaign's first action, with its recipients and their defaults.
    for (size_t k = 0; k < std::size(FirstRecipientCaptions); ++k) {
        HWND box = GetDlgItem(window, ids::Recipients[k]);
        ASSERT_TRUE(box) << "recipient box " << k + 1;
        EXPECT_EQ(TextOf(box), FirstRecipientCaptions[k]);
        EXPECT_EQ(IsChecked(box), FirstRecipientChecked[k]) << FirstRecipientCaptions[k];
    }
    EXPECT_FALSE(GetDlgItem(window, ids::Recipients[4]));
    Screenshot(window, "4-first-action");

    // The server saw this installation ask for the feed.
    // (It records installations once a second.)
    bool asked = WaitUntil(
        [&] {
            for (const CsvRow& row : Export("installations"))
                if (row.at("serial") == serial && row.at("state") == Dana.State &&
                    row.at("zip5") == Dana.Zip5)
                    return true;
            return false;
        },
        StartMs);
    EXPECT_TRUE(asked) << RunVoxserver({"installations", "export"}).Output;

    // Vote Yes with a comment; the thank-you page follows.
    Click(GetDlgItem(window, ids::Yes));
    const char comments[] =
        "Our town replaced half of its lead pipes with this fund. Please keep it going.";
    Type(GetDlgItem(window, ids::Comments), comments);
    Screenshot(window, "5-vote");
    ClickControl(window, ids::Submit);
    ASSERT_TRUE(WaitForThankYouPage(window, ExchangeMs)) << boxes.Report();
    Screenshot(window, "6-thank-you");

    EXPECT_TRUE(RegistryValueExists(HKEY_CURRENT_USER,
                                    std::string(ActivistsKey) + "\\" + Dana.Email + "\\subs",
                                    FirstQuestion));
    std::vector<CsvRow> votes = Export("votes");
    ASSERT_EQ(votes.size(), 1u) << RunVoxserver({"votes", "export"}).Output;
    EXPECT_EQ(votes[0]["question"], FirstQuestion);
    EXPECT_EQ(votes[0]["vote"], "Yes");
    EXPECT_EQ(votes[0]["email"], Dana.Email);
    EXPECT_EQ(votes[0]["recipients"], "sen1 sen2 rep1");
    EXPECT_EQ(votes[0]["comments"], comments);
}
