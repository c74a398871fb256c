#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "actions/action_fixture.h"
#include "actions/comments_friends.h"
#include "actions/vote_request.h"
#include "platform/command_ids.h"
#include "state/program_state.h"
#include "window/commands.h"
#include "contacts/page_driver.h"
#include "support/test_server.h"
#include "support/window_driver.h"

namespace {
using Boxes = std::vector<std::string>;

constexpr char AlreadyVoted[] =
    "You have already voted on this question.  Thank you for your participation.";

// The reply the organisation's server gives to an accepted vote.
std::string ThanksReply(const std::string& firstLine = "OK") {
    // The body's first line is a short status and the rest is the message for the page. Neither
    // the tags nor the closing line with the 0 is in the page text that the first vote test
    // expects.
    return HttpResponse("HTTP/1.1 200 OK", firstLine + "\r\n<p>Thanks</p>\n0\r\n\r\n");
}

bool Idle() {
    return exchange.ExchangeKind == ExchangeIdle;
}

bool Grayed(int position) {
    // Slot n has position n in the popup, so a slot number can be passed as it is.
    return (MenuItemState(mainWindow.ActionsPopup, position) & MF_GRAYED) != 0;
}

std::string BodyOf(const std::string& request) {
    // The body starts 4 characters after the start of the blank line that ends the headers. A
    // request without that line gives an empty string.
    size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}
} // namespace

// Adds a server that lives as long as one test. A test that expects no request still has it
// listening, so that a count of 0 means nothing was sent.
class VoteTest : public ActionPageTest {
  protected:
    // YES, the comments typed, and the click on "Submit Your Vote"; waits for the exchange.
    void VoteYes(const char* comments = "") {
        PressButton(control::YesButton);
        // Without comments the box is left alone, so whatever it already holds goes with the vote.
        if (*comments)
            TypeInto(control::CommentsBox, comments);
        PressButton(control::SubmitButton);
        // The press only starts the exchange. A timeout is reported here, but the calling test
        // goes on to its own checks.
        EXPECT_TRUE(PumpUntil(Idle, 10000));
    }
    TestServer server;
};

TEST_F(VoteTest, AVoteIsPostedRecordedAndThanked) {
    ASSERT_TRUE(server.Listening());
    server.Script(Respond(ThanksReply()));
    OpenActionPage(0);
    SetWindowTextA(Child(control::FriendsBox), "Friend@Example.org");
    // The focus is put here so that VoteYes takes it away again, which makes the program tidy the
    // list. The body below carries the address in lower case with its line break.
    SetFocus(Child(control::FriendsBox));
    VoteYes("My view, in short.");

    ASSERT_EQ(server.RequestCount(), 1u);
    std::string request = server.LastRequest();
    std::string body = BodyOf(request);
    EXPECT_EQ(request.rfind("POST /cgi-bin/action3.cgi HTTP/1.1\r\n", 0), 0u);
    // The length must count the escaped body, in which a blank, for example, takes three
    // characters as %20.
    EXPECT_NE(request.find("\r\nContent-length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(body.rfind("email=voter@example%2Ecom&hon=Dr.&first=First%20of%20voter", 0), 0u)
        << body;
    // Unlike the full web page's link, the posted vote carries the comments and the friends,
    // between the recipients and the question's page.
    EXPECT_NE(body.find("&vote=Yes&qnum=q0&sen1=checked&ppr1=checked&comments=My%20view%2C%20in%"
                        "20short%2E&friends=friend@example%2Eorg%0D%0A&qlink=http%3A%2F%2F"
                        "example%2Eorg%2Fq0%2Ehtml&tref=voxmain&lf=1"),
              std::string::npos)
        << body;

    EXPECT_EQ(pages.PageMode, PageInfo);
    EXPECT_EQ(pages.InfoKind, InfoThanks);
    EXPECT_STREQ(pages.InfoTitle, "Your submission has been completed.");
    EXPECT_STREQ(pages.InfoText, "Thanks\r\n\r\n");
    EXPECT_EQ(UserValue(SubsKey(Voter), "q0"), "voted");
    EXPECT_TRUE(Grayed(0));
    EXPECT_FALSE(Grayed(1));
    // The comments went out with the vote, so the slot no longer keeps them.
    EXPECT_STREQ(slotMemory.SlotComments[0], "");
    EXPECT_EQ(NewBoxes(), Boxes{});
    SaveWindowPng(mainWindow.Window, "thank_you_page");

    // The same question again is refused.
    ChooseSlot(0);
    PressButton(control::YesButton);
    PressButton(control::SubmitButton);
    // The grayed slot can still be shown here, so it is the submit that refuses. The request count
    // stays at 1.
    EXPECT_EQ(NewBoxes(), Boxes{AlreadyVoted});
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(VoteTest, TheChecksRefuseInTheirOrder) {
    ASSERT_TRUE(server.Listening());
    // Every check fails at first; each step removes the cause of the message just shown.
    SetUserValue(SubsKey(Voter), "q0", "voted");
    OpenShownMainWindow(); // no "last": the contact setup page, nothing loaded
    // The welcome boxes have to be over before the first submit, or they would be counted among
    // its messages.
    PumpUntil([&] { return boxes.Count() >= 2; }, 3000); // the first-run welcome
    // Ends the first run, so that showing an action page later adds no welcome boxes of its own.
    mainWindow.FirstRunStage = 0;
    // The result is thrown away; the call only marks the boxes shown so far as seen.
    NewBoxes();
    exchange.ExchangeKind = ExchangeFeed;
    // Stands for an earlier YES. It must survive the refusals and become 0 when NO is sent at the
    // end.
    vote.VoteChoice = 1;

    SendCommand(command::CmdSubmitVote);
    EXPECT_EQ(NewBoxes(),
              Boxes{"To vote you must first select \"Setup Contact Information\" from the menu."});

    // Supplies the contact, but no slots are filled yet, so the next submit stops at the missing
    // questions.
    SeedRecord(Voter);
    SendCommand(command::CmdActionPage); // loads the current activist
    ASSERT_EQ(contacts.ContactLoaded, 1);
    NewBoxes();
    SendCommand(command::CmdSubmitVote);
    EXPECT_EQ(NewBoxes(), Boxes{"To load the available questions select \"Refresh/Enable Menu "
                                "Above\" from the \"Current Priority Actions\" menu."});

    FillSlots();
    ChooseSlot(0);
    NewBoxes();
    SendCommand(command::CmdSubmitVote);
    EXPECT_EQ(NewBoxes(), Boxes{"Menu update in progress, please wait 10 seconds before trying "
                                "again.  If you get this message again, select \"Reset "
                                "Connection\" from the \"Help\" menu."});
    EXPECT_EQ(exchange.ExchangeKind, ExchangeFeed); // the exchange under way is left alone

    // With the feed gone, the next obstacle is the recorded vote, and after that key is deleted
    // the missing choice of YES or NO.
    exchange.ExchangeKind = ExchangeIdle;
    SendCommand(command::CmdSubmitVote);
    EXPECT_EQ(NewBoxes(), Boxes{AlreadyVoted});

    RegDeleteKeyA(HKEY_CURRENT_USER, SubsKey(Voter).c_str());
    SendCommand(command::CmdSubmitVote);
    EXPECT_EQ(NewBoxes(), Boxes{"You have not voted Yes/No on the question."});
    EXPECT_EQ(vote.VoteChoice, 1); // a refused vote leaves the last choice
    EXPECT_EQ(server.RequestCount(), 0u);

    PressButton(control::NoButton);
    server.Script(Respond(ThanksReply()));
    PressButton(control::SubmitButton);
    EXPECT_TRUE(PumpUntil(Idle, 10000));
    EXPECT_EQ(vote.VoteChoice, 0);
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_NE(BodyOf(server.LastRequest()).find("&vote=No&qnum=q0&"), std::string::npos);
}

// Uses TEST rather than the fixture, because VoteTest would start a server and the connection is
// meant to fail.
TEST(VoteWithoutServer, ANetworkFailureEndsTheVoteBeforeAnythingIsSent) {
    MessageBoxWatcher boxes;
    SeedRecord(Voter);
    FillSlots();
    OpenShownMainWindow();
    SendCommand(command::CmdActionPage);
    PressButton(control::YesButton);
    PressButton(control::SubmitButton);
    // No waiting is needed: the failure is reported by the time PressButton returns.
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText().rfind("No available connection to the internet.", 0), 0u);
    EXPECT_EQ(exchange.ExchangeKind, ExchangeIdle);
    EXPECT_EQ(UserValue(SubsKey(Voter), "q0"), std::nullopt);
}

TEST_F(VoteTest, AServerErrorRecordsNothingAndTheVoteCanBeSentAgain) {
    ASSERT_TRUE(server.Listening());
    // The body begins with "OK" like an accepted vote, so the status 500 alone has to stop the
    // vote from being recorded.
    server.Script(Respond(HttpResponse("HTTP/1.1 500 Internal Server Error", "OK\r\nfailed")));
    server.Script(Respond(ThanksReply()));
    OpenActionPage(1);
    VoteYes("Kept after the error.");
    Boxes shown = NewBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Server status response 500.  In most cases", 0), 0u) << shown[0];
    EXPECT_EQ(pages.PageMode, PageAction);
    EXPECT_EQ(UserValue(SubsKey(Voter), "q1"), std::nullopt);
    EXPECT_FALSE(Grayed(1));
    EXPECT_EQ(WindowText(Child(control::CommentsBox)), "Kept after the error.");

    // YES and the comments are still on the page, so pressing the submit button is enough to send
    // the vote again.
    PressButton(control::SubmitButton);
    EXPECT_TRUE(PumpUntil(Idle, 10000));
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(UserValue(SubsKey(Voter), "q1"), "voted");
    EXPECT_EQ(pages.InfoKind, InfoThanks);
}

TEST_F(VoteTest, AReplyWithoutAShortStatusLineRecordsNothing) {
    ASSERT_TRUE(server.Listening());
    // One body for each way the first line can fail: 18 characters are too long, a carriage return
    // without a line feed does not end it, and in the last no line ends at all.
    const std::string bodies[] = {
        std::string(18, 'S') + "\r\nThanks",
        "OK\rThanks",
        "OK no line break",
    };
    for (const std::string& body : bodies)
        server.Script(Respond(HttpResponse("HTTP/1.1 200 OK", body)));
    OpenActionPage(2);
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        // The same question is voted on in all three rounds, which works only because no round
        // records it.
        VoteYes("Still here.");
        EXPECT_EQ(pages.PageMode, PageAction);
        EXPECT_EQ(UserValue(SubsKey(Voter), "q2"), std::nullopt);
        EXPECT_FALSE(Grayed(2));
        EXPECT_EQ(WindowText(Child(control::CommentsBox)), "Still here.");
        // The vote ends without a box; the page simply stays as it was.
        EXPECT_EQ(NewBoxes(), Boxes{});
    }
    EXPECT_EQ(server.RequestCount(), 3u);
}

TEST_F(VoteTest, TheOutcomeAppliesToTheSlotVotedOnNotTheOneOnScreen) {
    ASSERT_TRUE(server.Listening());
    ServerAnswer held = Respond(ThanksReply());
    // Keeps the exchange open after the request has arrived, which gives the test time to move to
    // another slot.
    held.HoldBeforeClose = true;
    server.Script(held);
    OpenActionPage(1);
    PressButton(control::YesButton);
    TypeInto(control::CommentsBox, "About question one.");
    PressButton(control::SubmitButton);
    // Wait until the server holds the exchange, so that the slot changes after the vote was sent
    // and before its outcome is known.
    ASSERT_TRUE(PumpUntil([&] { return server.Holding(); }, 10000));

    ChooseSlot(3);
    TypeInto(control::CommentsBox, "Typed on question three.");
    // The full web page of slot 3 meanwhile leaves the vote's request and its slot alone.
    std::string sent = exchange.RequestBuffer.data();
    // Builds the link for the page on screen into vote.WebLink. The request under way has its own
    // buffer, copied just above for the comparison.
    ASSERT_TRUE(BuildVoteRequest(1));
    EXPECT_NE(std::string(vote.WebLink.data()).find("qnum=q3&"), std::string::npos);
    EXPECT_EQ(exchange.RequestBuffer.data(), sent);
    // The outcome goes by this slot and not by slots.CurrentSlot, which is 3 by now.
    EXPECT_EQ(vote.SubmittedSlot, 1);
    server.ReleaseHeld();
    ASSERT_TRUE(PumpUntil(Idle, 10000));

    EXPECT_EQ(UserValue(SubsKey(Voter), "q1"), "voted");
    EXPECT_EQ(UserValue(SubsKey(Voter), "q3"), std::nullopt);
    EXPECT_TRUE(Grayed(1));
    EXPECT_FALSE(Grayed(3));
    EXPECT_STREQ(slotMemory.SlotComments[1], "");
    // The thanks page takes the place of slot 3's page, so the text typed there has to be stored
    // first.
    EXPECT_STREQ(slotMemory.SlotComments[3], "Typed on question three.");
    EXPECT_EQ(pages.InfoKind, InfoThanks);
    ChooseSlot(3);
    EXPECT_EQ(WindowText(Child(control::CommentsBox)), "Typed on question three.");
}

TEST_F(VoteTest, AServerMessageLongerThanThePageIsCutToIt) {
    ASSERT_TRUE(server.Listening());
    std::string message;
    // One line has 32 characters, so the loop stops after 94 lines with 3008. On the page a line
    // has 26: the tags are gone and the line feed has become a carriage return and a line feed.
    while (message.size() < 3000)
        message += "<b>Thank you</b> for your vote.\n";
    server.Script(Respond(HttpResponse("HTTP/1.1 200 OK", "OK\r\n" + message)));
    OpenActionPage(0);
    VoteYes();
    EXPECT_EQ(pages.InfoKind, InfoThanks);
    std::string shown = pages.InfoText;
    // One place of the buffer is kept for the terminating null.
    EXPECT_LE(shown.size(), sizeof pages.InfoText - 1);
    EXPECT_GT(shown.size(), 1000u);
    EXPECT_EQ(shown.rfind("Thank you for your vote.\r\nThank you for your vote.\r\n", 0), 0u);
    EXPECT_NE(shown.back(), '\r'); // no line break cut in half
    // Cutting the message does not affect the vote, which counts as accepted and is recorded.
    EXPECT_EQ(UserValue(SubsKey(Voter), "q0"), "voted");
}

namespace {
// A friends list of count addresses a0000000@example.org and on, one a line.
std::string FriendsOf(size_t count) {
    std::string list;
    char line[32];
    for (size_t k = 0; k < count; ++k) {
        snprintf(line, sizeof line, "a%07zu@example.org\r\n", k);
        list += line;
    }
    return list;
}
} // namespace

// The test build takes vote bodies up to 5 MiB (VOX_VOTE_BODY_MAX in the windows preset), so
// that bodies larger than the socket takes at once are sent.
TEST_F(VoteTest, ALargeVoteArrivesWhole) {
    ASSERT_TRUE(server.Listening());
    struct Case {
        size_t Friends; // each one 28 bytes of body, encoded
        size_t AtLeast; // bytes of body
    };
    const Case cases[] = {{37500, 1000000}, {150000, 4000000}};
    OpenActionPage(0);
    int slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Friends);
        server.Script(Respond(ThanksReply()));
        ChooseSlot(slot);
        ASSERT_TRUE(ReplaceFriendsList(FriendsOf(c.Friends).c_str()));
        size_t before = server.RequestCount();
        VoteYes("Large.");
        ASSERT_EQ(server.RequestCount(), before + 1);
        std::string request = server.LastRequest();
        std::string body = BodyOf(request);
        EXPECT_GE(body.size(), c.AtLeast);
        EXPECT_NE(request.find("\r\nContent-length: " + std::to_string(body.size()) + "\r\n"),
                  std::string::npos);
        char last[64];
        snprintf(last, sizeof last, "a%07zu@example%%2Eorg%%0D%%0A&qlink=", c.Friends - 1);
        EXPECT_NE(body.find(last), std::string::npos);
        EXPECT_EQ(body.substr(body.size() - 18), "&tref=voxmain&lf=1");
        EXPECT_EQ(pages.InfoKind, InfoThanks);
        EXPECT_EQ(UserValue(SubsKey(Voter), ("q" + std::to_string(slot)).c_str()), "voted");
        EXPECT_EQ(NewBoxes(), Boxes{});
        ++slot;
    }
}

TEST_F(VoteTest, AVoteLargerThanTheServerTakesIsRefusedBeforeConnecting) {
    ASSERT_TRUE(server.Listening());
    server.Script(Respond(ThanksReply()));
    OpenActionPage(0);
    size_t connections = server.ConnectionCount();
    // 200,000 addresses: 5.6 MB of body, over the 5 MiB of the test build.
    ASSERT_TRUE(ReplaceFriendsList(FriendsOf(200000).c_str()));
    PressButton(control::YesButton);
    PressButton(control::SubmitButton);
    EXPECT_EQ(NewBoxes(),
              Boxes{"Your vote is too large to send.  The server takes at most 5120 KB; please "
                    "shorten your friends list or your comments and try again."});
    EXPECT_EQ(exchange.ExchangeKind, ExchangeIdle);
    EXPECT_EQ(server.ConnectionCount(), connections);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(UserValue(SubsKey(Voter), "q0"), std::nullopt);
    EXPECT_FALSE(Grayed(0));

    // A shorter list is sent.
    ASSERT_TRUE(ReplaceFriendsList(FriendsOf(3).c_str()));
    PressButton(control::SubmitButton);
    EXPECT_TRUE(PumpUntil(Idle, 10000));
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(UserValue(SubsKey(Voter), "q0"), "voted");
}
