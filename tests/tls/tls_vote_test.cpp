// The vote over HTTPS: posted whole, large ones too, and never to a server that cannot prove
// itself.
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
#include "contacts/page_driver.h"
#include "support/test_server.h"
#include "support/window_driver.h"
#include "tls/tls_fixture.h"

namespace {
using Boxes = std::vector<std::string>;

std::string ThanksReply() {
    return HttpResponse("HTTP/1.1 200 OK", "OK\r\n<p>Thanks</p>\n0\r\n\r\n");
}

bool Idle() {
    return exchange.ExchangeKind == ExchangeIdle;
}

std::string BodyOf(const std::string& request) {
    size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

class TlsVote : public ActionPageTest {
  protected:
    void SetUp() override {
        TrustTestServerAuthority();
        ASSERT_TRUE(SetFront("server"));
        ASSERT_TRUE(server.Listening());
    }
    void VoteYes() {
        PressButton(control::YesButton);
        PressButton(control::SubmitButton);
        EXPECT_TRUE(PumpUntil(Idle, 20000));
    }
    TestServer server;
};
} // namespace

TEST_F(TlsVote, AVoteIsPostedOverHttpsAndRecorded) {
    server.Script(Respond(ThanksReply()));
    OpenActionPage(0);
    VoteYes();
    ASSERT_EQ(server.RequestCount(), 1u);
    std::string request = server.LastRequest();
    EXPECT_EQ(request.rfind("POST /cgi-bin/action3.cgi HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nHost: localhost:18443\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(request).rfind("email=voter@example%2Ecom&", 0), 0u);
    EXPECT_EQ(pages.InfoKind, InfoThanks);
    EXPECT_EQ(UserValue(SubsKey(Voter), "q0"), "voted");
    EXPECT_EQ(NewBoxes(), Boxes{});
    // The forward page's link, too, goes to the site over HTTPS.
    ChooseSlot(1);
    ASSERT_TRUE(BuildVoteRequest(1));
    EXPECT_EQ(
        std::string(vote.WebLink.data()).rfind("https://localhost:18443/cgi-bin/forward.cgi?", 0),
        0u);
}

// Many records, more than the socket takes at once (the TLS test build takes bodies up to 5 MiB).
TEST_F(TlsVote, ALargeVoteArrivesWhole) {
    server.Script(Respond(ThanksReply()));
    OpenActionPage(0);
    std::string list;
    char line[32];
    for (size_t k = 0; k < 150000; ++k) {
        snprintf(line, sizeof line, "a%07zu@example.org\r\n", k);
        list += line;
    }
    ASSERT_TRUE(ReplaceFriendsList(list.c_str()));
    VoteYes();
    ASSERT_EQ(server.RequestCount(), 1u);
    std::string body = BodyOf(server.LastRequest());
    EXPECT_GE(body.size(), 4000000u);
    EXPECT_NE(
        server.LastRequest().find("\r\nContent-length: " + std::to_string(body.size()) + "\r\n"),
        std::string::npos);
    EXPECT_NE(body.find("a0149999@example%2Eorg%0D%0A&qlink="), std::string::npos);
    EXPECT_EQ(body.substr(body.size() - 18), "&tref=voxmain&lf=1");
    EXPECT_EQ(UserValue(SubsKey(Voter), "q0"), "voted");
}

TEST_F(TlsVote, AVoteToAServerThatCannotProveItselfIsNotSentNorRecorded) {
    ASSERT_TRUE(SetFront("wrong-host"));
    server.Script(Respond(ThanksReply()));
    OpenActionPage(0);
    VoteYes();
    EXPECT_EQ(NewBoxes(), Boxes{SecureMessage});
    EXPECT_EQ(server.ConnectionCount(), 0u);
    EXPECT_EQ(UserValue(SubsKey(Voter), "q0"), std::nullopt);
    EXPECT_EQ(pages.PageMode, PageAction);
}
