// Votes from the real program reach the real server: stored with the recipients chosen, the
// friends invited, one message per recipient; a second vote on a question is refused by the
// program and, when the program does not know of the first, by the server.
#include <algorithm>
#include <string>

#include "e2e/e2e_fixture.h"
#include "e2e/voxserver_admin.h"

namespace {
// The path is relative to HKEY_CURRENT_USER. Under it a value named after a question holds "voted"
// once this person has answered it; the tests below read, delete and write that value.
std::string SubsKey(const Person& person) {
    return std::string(ActivistsKey) + "\\" + person.Email + "\\subs";
}

// Returns without looking at the outcome, so each caller waits for the page or message it expects.
void Vote(HWND window, int choice) {
    Click(GetDlgItem(window, choice));
    ClickControl(window, ids::Submit);
}

std::string VotesCsv() {
    return RunVoxserver({"votes", "export"}).Output;
}

// The keyboard as the program's thread sees it: keys go to the control that has its focus,
// through that control's window procedure.
HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

void PressKey(HWND window, WPARAM key, WPARAM character = 0) {
    SendMessageA(FocusOf(window), WM_KEYDOWN, key, 1);
    if (character)
        SendMessageA(FocusOf(window), WM_CHAR, character, 1);
    SendMessageA(FocusOf(window), WM_KEYUP, key, 0xC0000001);
}

void TypeKeys(HWND window, const std::string& text) {
    for (char c : text)
        SendMessageA(FocusOf(window), WM_CHAR, static_cast<unsigned char>(c), 1);
}

// Presses Tab until the control id has the focus; false when a whole round does not reach it.
bool TabTo(HWND window, int id) {
    for (int presses = 0; presses < 12; ++presses) {
        if (GetDlgCtrlID(FocusOf(window)) == id)
            return true;
        PressKey(window, VK_TAB, '\t');
    }
    return false;
}
} // namespace

TEST_F(EndToEnd, AVoteMadeWithTheKeyboardAloneReachesTheServer) {
    SeedInstallation(Dana);
    HWND window = StartInstalledUntilActionPage();
    ASSERT_TRUE(window) << boxes.Report();
    ASSERT_EQ(GetDlgCtrlID(FocusOf(window)), ids::Comments);
    TypeKeys(window, "Typed, not clicked.");
    ASSERT_TRUE(TabTo(window, ids::Friends));
    TypeKeys(window, "sam.okafor@example.net");
    // The newspaper too: Space on its box.
    ASSERT_TRUE(TabTo(window, ids::Recipients[3]));
    PressKey(window, VK_SPACE, ' ');
    ASSERT_TRUE(TabTo(window, ids::Yes));
    PressKey(window, VK_SPACE, ' ');
    ASSERT_TRUE(TabTo(window, ids::Submit));
    PressKey(window, VK_RETURN, '\r');
    ASSERT_TRUE(WaitForThankYouPage(window, ExchangeMs)) << boxes.Report();

    std::vector<CsvRow> votes = Export("votes");
    ASSERT_EQ(votes.size(), 1u) << VotesCsv();
    EXPECT_EQ(votes[0]["vote"], "Yes");
    EXPECT_EQ(votes[0]["recipients"], "sen1 sen2 rep1 paper1");
    EXPECT_EQ(votes[0]["comments"], "Typed, not clicked.");
    ASSERT_EQ(Export("invitations").size(), 1u);
    EXPECT_EQ(Export("invitations")[0].at("address"), "sam.okafor@example.net");
}

// Fills in and submits one vote, then follows it to four places: the registry mark, the stored
// vote, the invitations and the outgoing messages.
TEST_F(EndToEnd, VoteIsStoredWithTheRecipientsChosenAndForwarded) {
    SeedInstallation(Dana);
    HWND window = StartInstalledUntilActionPage();
    ASSERT_TRUE(window) << boxes.Report();

    // Against the defaults: no to the representative, yes to the newspaper.
    SetChecked(GetDlgItem(window, ids::Recipients[2]), false);
    SetChecked(GetDlgItem(window, ids::Recipients[3]), true);
    // The comma, the ampersand and the double quotes would show up faulty escaping: the stored
    // comments must equal this text exactly, after ReadCsv has undone the export's quoting.
    const char comments[] = "Small towns cannot replace lead lines alone, & they need \"help\".";
    Type(GetDlgItem(window, ids::Comments), comments);
    Type(GetDlgItem(window, ids::Friends), "sam.okafor@example.net\r\nLee.Park@example.com");
    Vote(window, ids::No);
    ASSERT_TRUE(WaitForThankYouPage(window, ExchangeMs)) << boxes.Report();
    EXPECT_EQ(ReadRegistryText(HKEY_CURRENT_USER, SubsKey(Dana), FirstQuestion), "voted");

    std::vector<CsvRow> votes = Export("votes");
    ASSERT_EQ(votes.size(), 1u) << VotesCsv();
    CsvRow& vote = votes[0];
    const std::pair<const char*, std::string> expected[] = {{"question", FirstQuestion},
                                                            {"vote", "No"},
                                                            {"email", Dana.Email},
                                                            {"hon", "Ms."},
                                                            {"first", Dana.First},
                                                            {"last", Dana.Last},
                                                            {"addr", Dana.Addr},
                                                            {"apt", Dana.Apt},
                                                            {"city", Dana.City},
                                                            {"state", Dana.State},
                                                            {"zip5", Dana.Zip5},
                                                            {"phone", Dana.Phone},
                                                            {"recipients", "sen1 sen2 paper1"},
                                                            {"comments", comments}};
    // operator[] gives an empty text for a column the export lacks, so a missing column fails by
    // name here, unless empty text is expected, instead of throwing as at() would.
    for (const auto& [column, value] : expected)
        EXPECT_EQ(vote[column], value) << column;

    std::vector<std::string> invited;
    for (const CsvRow& row : Export("invitations"))
        invited.push_back(row.at("address"));
    // Two lines were typed, so two rows are wanted; the second address, typed with capitals, is
    // covered by this count alone.
    EXPECT_EQ(invited.size(), 2u);
    EXPECT_NE(std::find(invited.begin(), invited.end(), "sam.okafor@example.net"), invited.end());

    std::vector<std::string> forwarded;
    for (const CsvRow& row : Export("outbox")) {
        forwarded.push_back(row.at("recipient_code"));
        EXPECT_EQ(row.at("reply_to"), Dana.Email);
        EXPECT_NE(row.at("body").find("Small towns cannot replace lead lines alone"),
                  std::string::npos);
    }
    // Boxes 0 and 1 were left alone, 2 was cleared and 3 checked, which leaves sen1, sen2 and
    // paper1. The comparison also fixes their order in the outbox and rules out a message sent
    // twice.
    EXPECT_EQ(forwarded, (std::vector<std::string>{"sen1", "sen2", "paper1"}));
}

// Votes Yes once, then tries No twice: first with the registry mark in place, then with it
// deleted, so that each refusal is met on its own.
TEST_F(EndToEnd, SecondVoteOnAQuestionIsRefusedByProgramAndServer) {
    SeedInstallation(Dana);
    HWND window = StartInstalledUntilActionPage();
    ASSERT_TRUE(window) << boxes.Report();
    Vote(window, ids::Yes);
    ASSERT_TRUE(WaitForThankYouPage(window, ExchangeMs)) << boxes.Report();

    // The program knows the question is voted: it refuses without asking the server.
    SendProgramCommand(window, 30);
    ASSERT_TRUE(WaitForActionPage(window, StartMs));
    // Must come before the vote: afterwards it could drop the very message waited for.
    boxes.Forget();
    Vote(window, ids::No);
    EXPECT_TRUE(boxes.WaitFor("You have already voted on this question.  Thank you for your "
                              "participation.",
                              StartMs))
        << boxes.Report();

    // The same person on another computer: the program lets the vote go, the server keeps the
    // first one.
    DeleteRegistryValue(HKEY_CURRENT_USER, SubsKey(Dana), FirstQuestion);
    // The same command as above leaves the thank-you page, so that another vote can be cast.
    SendProgramCommand(window, 30);
    ASSERT_TRUE(WaitForActionPage(window, StartMs));
    Vote(window, ids::No);
    // The program thanks for this vote too, so only the export below shows that the server kept
    // the first one.
    ASSERT_TRUE(WaitForThankYouPage(window, ExchangeMs)) << boxes.Report();

    std::vector<CsvRow> votes = Export("votes");
    ASSERT_EQ(votes.size(), 1u) << VotesCsv();
    EXPECT_EQ(votes[0]["vote"], "Yes");
    EXPECT_EQ(votes[0]["email"], Dana.Email);
}

TEST_F(EndToEnd, FeedOpensTheFirstActionNotVotedOn) {
    SeedInstallation(Dana);
    // Has to be written before the program starts, because the page it opens with depends on this
    // mark.
    WriteRegistryText(HKEY_CURRENT_USER, SubsKey(Dana), FirstQuestion, "voted");
    HWND window = StartInstalledUntilActionPage();
    ASSERT_TRUE(window) << boxes.Report();

    // The campaign's second action, with its own recipients.
    const char* captions[] = {"Governor Lee Whitfield", "Rep. Ana Ortiz",
                              "The Daily Ledger (letters)"};
    for (size_t k = 0; k < std::size(captions); ++k) {
        HWND box = GetDlgItem(window, ids::Recipients[k]);
        ASSERT_TRUE(box) << k;
        EXPECT_EQ(TextOf(box), captions[k]);
    }
    // The first action's page does have this fourth box, as the first test uses it, so its absence
    // tells the two pages apart.
    EXPECT_FALSE(GetDlgItem(window, ids::Recipients[3]));

    // The request told the server who asked and with which program.
    std::string serial = ReadRegistryText(HKEY_LOCAL_MACHINE, ProductKey, "Serial");
    std::vector<CsvRow> installations;
    // Each poll runs the export again and keeps its rows. The result of the wait is not checked,
    // as a timeout leaves the list empty and the size assertion next reports it.
    WaitUntil([&] { return !(installations = Export("installations")).empty(); }, StartMs);
    ASSERT_EQ(installations.size(), 1u) << RunVoxserver({"installations", "export"}).Output;
    EXPECT_EQ(installations[0]["serial"], serial);
    EXPECT_EQ(installations[0]["version"],
              ReadRegistryText(HKEY_LOCAL_MACHINE, ProductKey, "Version"));
    EXPECT_EQ(installations[0]["zip5"], Dana.Zip5);
    // This request came from a normal start; an unattended refresh sends auto=1.
    EXPECT_EQ(installations[0]["auto"], "0");
}
