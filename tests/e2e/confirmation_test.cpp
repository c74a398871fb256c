// A vote on an action that asks for confirmation, from the real program to the office: the
// program shows its thank-you page and records the vote as ever; the server holds the vote's
// messages and puts one e-mail to the voter in the outbox; its link, opened in headless
// Chromium and confirmed by the page's button, releases the messages to the offices.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/voxserver_admin.h"

namespace {
constexpr char ConfirmSubject[] = "Please confirm your vote";

std::string Env(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

// The demo campaign published again, its first action asking for confirmation.
bool PublishFirstActionConfirming() {
    std::string campaign = Env("VOX_E2E_DIR") + "/confirming.vox";
    AdminResult edited = RunOnHost("sed " + ShellWord("/^\\[action water26\\]$/a confirm = yes") +
                                   " " + ShellWord(UnixPathOf(VOX_E2E_DEMO_DIR) + "/campaign.vox") +
                                   " >" + ShellWord(campaign) + " && grep -qx " +
                                   ShellWord("confirm = yes") + " " + ShellWord(campaign));
    if (edited.ExitCode != 0 || RunVoxserver({"publish", campaign}).ExitCode != 0)
        return false;
    AwaitServerReadsTheCampaign();
    return true;
}

// The outbox's messages: "recipient subject" each.
std::vector<std::string> Outbox() {
    std::vector<std::string> rows;
    for (const CsvRow& row : Export("outbox"))
        rows.push_back(row.at("recipient_address") + " " + row.at("subject"));
    return rows;
}

// The link of the confirmation e-mail to address; "" until there is one.
std::string LinkSentTo(const char* address) {
    for (const CsvRow& row : Export("outbox")) {
        const std::string& body = row.at("body");
        size_t at = body.find("http://");
        if (row.at("recipient_address") != address || row.at("subject") != ConfirmSubject ||
            at == std::string::npos)
            continue;
        std::string link = body.substr(at, body.find('\n', at) - at);
        if (link.find("/confirm?t=") != std::string::npos)
            return link;
    }
    return "";
}

// Chromium opens the link, keeps the page's text, presses its button and keeps the next page's
// text: the two texts, with a line "====" between them.
AdminResult ConfirmInChromium(const std::string& link) {
    std::string dir = Env("VOX_E2E_DIR");
    std::string steps = dir + "/steps";
    return RunOnHost("printf " + ShellWord("%s\\n") + " " + ShellWord("open " + link) + " " +
                     ShellWord("text " + dir + "/opened.txt") + " " + ShellWord("click confirm") +
                     " " + ShellWord("text " + dir + "/confirmed.txt") + " >" + ShellWord(steps) +
                     " && timeout 180 python3 " + ShellWord(UnixPathOf(VOX_E2E_CDP_PIPE)) + " " +
                     ShellWord(dir + "/profile") + " " + ShellWord(steps) + " && cat " +
                     ShellWord(dir + "/opened.txt") + " && echo ==== && cat " +
                     ShellWord(dir + "/confirmed.txt"));
}
} // namespace

TEST_F(EndToEnd, AConfirmedVoteReachesTheOfficesOnlyOnceItsVoterPressedTheButton) {
    ASSERT_TRUE(PublishFirstActionConfirming());
    SeedInstallation(Dana);
    HWND window = StartInstalledUntilActionPage();
    ASSERT_TRUE(window) << boxes.Report();
    Click(GetDlgItem(window, ids::Yes));
    ClickControl(window, ids::Submit);
    // The program's own outcome, as for any vote: the thank-you page, the vote recorded.
    ASSERT_TRUE(WaitForThankYouPage(window, ExchangeMs)) << boxes.Report();
    Screenshot(window, "confirm-thank-you");
    EXPECT_EQ(ReadRegistryText(HKEY_CURRENT_USER,
                               std::string(ActivistsKey) + "\\" + Dana.Email + "\\subs",
                               FirstQuestion),
              "voted");

    // One e-mail to the voter, within a second or so; nothing yet to any office.
    std::string link;
    ASSERT_TRUE(WaitUntil([&] { return !(link = LinkSentTo(Dana.Email)).empty(); }, 10000))
        << RunVoxserver({"outbox", "export"}).Output;
    EXPECT_EQ(link.find("http://127.0.0.1:"), 0u) << link;
    const std::string mail = std::string(Dana.Email) + " " + ConfirmSubject;
    EXPECT_EQ(Outbox(), (std::vector<std::string>{mail}));

    AdminResult browser = ConfirmInChromium(link);
    ASSERT_EQ(browser.ExitCode, 0) << browser.Output;
    size_t split = browser.Output.find("====");
    ASSERT_NE(split, std::string::npos) << browser.Output;
    std::string opened = browser.Output.substr(0, split);
    std::string confirmed = browser.Output.substr(split);
    EXPECT_NE(opened.find("Renew the Clean Water Act funding for small towns"), std::string::npos)
        << opened;
    EXPECT_NE(opened.find("Confirm my vote"), std::string::npos) << opened;
    EXPECT_NE(confirmed.find("Thank you: your vote is confirmed"), std::string::npos) << confirmed;

    // The vote's messages, to the offices Dana left checked, each once.
    std::vector<std::string> offices = Outbox();
    ASSERT_FALSE(offices.empty());
    EXPECT_EQ(offices.front(), mail);
    offices.erase(offices.begin());
    std::sort(offices.begin(), offices.end());
    const std::string subject = " Renew the Clean Water State Revolving Fund - Yes";
    EXPECT_EQ(offices, (std::vector<std::string>{"ana.ortiz@house.example" + subject,
                                                 "jane.roe@senate.example" + subject,
                                                 "marcus.hale@senate.example" + subject}))
        << RunVoxserver({"outbox", "export"}).Output;
}
