// Votes on actions that ask for confirmation: stored at once, forwarded only once their voter
// has pressed the button on the e-mail's link, exactly once; a trusted sender is not asked
// again; waiting votes share one e-mail; a used, expired or unknown link confirms nothing.
#include <gtest/gtest.h>

#include "campaign/campaign_store.h"
#include "mail/outbox_report.h"
#include "trust_fixture.h"
#include "votes/exports.h"
#include "votes/voter_erasure.h"
#include "vote_load.h"

namespace voxserver {
namespace {

constexpr char Voter[] = "ann@example.org";
constexpr char Office[] = "forward jane.roe@senate.example";
constexpr char Mail[] = "confirmation ann@example.org";
constexpr char FormType[] = "application/x-www-form-urlencoded";

std::string Body(const std::string& raw) {
    size_t at = raw.find("\r\n\r\n");
    return at == std::string::npos ? "" : raw.substr(at + 4);
}

// "Yes confirmed/unconfirmed" of one question, from the tallies.
std::string Tally(Database& db, const std::string& code) {
    for (const QuestionTally& tally : LoadTallies(db)) {
        if (tally.code == code) {
            return std::to_string(tally.yes) + "/" + std::to_string(tally.unconfirmedYes);
        }
    }
    return "none";
}

class ConfirmationTest : public ::testing::Test {
  protected:
    TrustFixture trust;
};

TEST_F(ConfirmationTest, AVoteIsForwardedOnlyOnceTheButtonIsPressedAndOnlyOnce) {
    auto server = trust.Start();
    std::string reply = trust.Vote(server->Port(), "river1", Voter);
    EXPECT_EQ(ReplyWord(reply), "OK") << reply;
    EXPECT_NE(Body(reply).find("Please look for our e-mail to ann@example.org and open its link"),
              std::string::npos)
        << reply;
    EXPECT_EQ(trust.Outbox(), (std::vector<std::string>{Mail}));
    EXPECT_EQ(Tally(trust.Db(), "river1"), "0/1");
    std::string token = trust.TokenSentTo(Voter);
    ASSERT_EQ(token.size(), 66u) << token; // "1-" and 64 hex digits
    {
        // The token itself is not stored: only its hash.
        Statement stored(trust.Db(), "SELECT id, token_hash FROM confirmations");
        ASSERT_TRUE(stored.Step());
        EXPECT_EQ(token.substr(0, 2), std::to_string(stored.Int(0)) + "-");
        EXPECT_EQ(token.find(stored.Text(1)), std::string::npos);
        EXPECT_EQ(stored.Text(1).size(), 64u);
    }

    // Opening the link, as a mail filter may do ahead of its reader, confirms nothing.
    for (int fetch = 0; fetch < 2; ++fetch) {
        auto page = server->Client().Get("/confirm?t=" + token);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_NE(page->body.find("Yes on &quot;Clean rivers by 2030&quot;"), std::string::npos);
        EXPECT_NE(page->body.find("<button type=\"submit\" id=\"confirm\">"), std::string::npos);
    }
    EXPECT_EQ(trust.Outbox(), (std::vector<std::string>{Mail}));

    auto confirmed = server->Client().Post("/confirm", "t=" + token, FormType);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->status, 200);
    EXPECT_NE(confirmed->body.find("your vote is confirmed"), std::string::npos);
    EXPECT_EQ(trust.Outbox(), (std::vector<std::string>{Mail, Office}));
    EXPECT_EQ(Tally(trust.Db(), "river1"), "1/0");
    EXPECT_EQ(CountRows(trust.Db(), "held_outbox"), 0);

    // The same link again, by the button or by opening it: refused, nothing more forwarded.
    auto again = server->Client().Post("/confirm", "t=" + token, FormType);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 410);
    EXPECT_NE(again->body.find("This link has already been used"), std::string::npos);
    auto reopened = server->Client().Get("/confirm?t=" + token);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->status, 410);
    EXPECT_EQ(trust.Outbox(), (std::vector<std::string>{Mail, Office}));
    EXPECT_EQ(Tally(trust.Db(), "river1"), "1/0");
}

TEST_F(ConfirmationTest, AVoteNeverConfirmedIsNeverForwarded) {
    auto server = trust.Start();
    ASSERT_EQ(ReplyWord(trust.Vote(server->Port(), "river1", Voter)), "OK");
    std::string token = trust.TokenSentTo(Voter);
    ASSERT_EQ(token.size(), 66u);
    // One second before the link's 48 hours are up it still shows; at their end it is expired.
    trust.clock->store(TrustEpoch + 48 * 3600 - 1);
    auto open = server->Client().Get("/confirm?t=" + token);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->status, 200);
    trust.clock->store(TrustEpoch + 48 * 3600);
    auto page = server->Client().Get("/confirm?t=" + token);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 410);
    EXPECT_NE(page->body.find("This link has expired"), std::string::npos);
    auto pressed = server->Client().Post("/confirm", "t=" + token, FormType);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->status, 410);
    EXPECT_NE(pressed->body.find("This link has expired"), std::string::npos);
    EXPECT_EQ(trust.Outbox(), (std::vector<std::string>{Mail}));
    EXPECT_EQ(CountRows(trust.Db(), "held_outbox"), 1);
    EXPECT_EQ(Tally(trust.Db(), "river1"), "0/1");
}

TEST_F(ConfirmationTest, ALinkThatNamesNoConfirmationIsRefusedClearly) {
    auto server = trust.Start();
    ASSERT_EQ(ReplyWord(trust.Vote(server->Port(), "river1", Voter)), "OK");
    std::string token = trust.TokenSentTo(Voter);
    ASSERT_EQ(token.size(), 66u);
    // Its id with another token, its token under another id, and malformed links.
    std::string otherToken = token;
    otherToken.back() = otherToken.back() == 'a' ? 'b' : 'a';
    const std::string links[] = {otherToken,
                                 "2" + token.substr(1),
                                 token.substr(0, 65),
                                 token + "0",
                                 token.substr(2),
                                 "-" + token.substr(2),
                                 std::string(64, 'z'),
                                 "",
                                 "%00" + token.substr(3)};
    for (const std::string& link : links) {
        auto page = server->Client().Get("/confirm?t=" + link);
        ASSERT_TRUE(page) << link;
        EXPECT_EQ(page->status, 404) << link;
        EXPECT_NE(page->body.find("This confirmation link is not valid"), std::string::npos);
        auto pressed = server->Client().Post("/confirm", "t=" + link, FormType);
        ASSERT_TRUE(pressed) << link;
        EXPECT_EQ(pressed->status, 404) << link;
    }
    EXPECT_EQ(trust.Outbox(), (std::vector<std::string>{Mail}));
}

TEST_F(ConfirmationTest, ATrustedSenderIsForwardedAtOnceUntilTheTrustEnds) {
    auto server = trust.Start();
    ASSERT_EQ(ReplyWord(trust.Vote(server->Port(), "river1", Voter)), "OK");
    auto confirmed = server->Client().Post("/confirm", "t=" + trust.TokenSentTo(Voter), FormType);
    ASSERT_TRUE(confirmed);
    ASSERT_EQ(confirmed->status, 200);

    trust.clock->store(TrustEpoch + 179 * 86400);
    std::string reply = trust.Vote(server->Port(), "air1", Voter);
    EXPECT_EQ(ReplyWord(reply), "OK");
    EXPECT_EQ(Body(reply).find("look for our e-mail"), std::string::npos) << reply;
    EXPECT_EQ(trust.Outbox(), (std::vector<std::string>{Mail, Office, Office}));
    EXPECT_EQ(Tally(trust.Db(), "air1"), "1/0");

    // 180 days after the confirmation the sender is asked again.
    trust.clock->store(TrustEpoch + 180 * 86400);
    reply = trust.Vote(server->Port(), "soil1", Voter);
    EXPECT_NE(Body(reply).find("look for our e-mail"), std::string::npos) << reply;
    EXPECT_EQ(trust.Outbox(), (std::vector<std::string>{Mail, Office, Office, Mail}));
    EXPECT_EQ(Tally(trust.Db(), "soil1"), "0/1");
}

TEST_F(ConfirmationTest, VotesWaitingTogetherShareOneEmailAndOneButton) {
    auto server = trust.Start();
    ASSERT_EQ(ReplyWord(trust.Vote(server->Port(), "river1", Voter)), "OK");
    trust.clock->store(TrustEpoch + 3600);
    std::string second = trust.Vote(server->Port(), "air1", Voter);
    ASSERT_EQ(ReplyWord(second), "OK");
    EXPECT_NE(Body(second).find("look for our e-mail"), std::string::npos) << second;
    // Another voter's vote meanwhile has a mail of its own.
    ASSERT_EQ(ReplyWord(trust.Vote(server->Port(), "air1", "bo@example.org")), "OK");
    EXPECT_EQ(trust.Outbox(), (std::vector<std::string>{Mail, "confirmation bo@example.org"}));

    auto page = server->Client().Get("/confirm?t=" + trust.TokenSentTo(Voter));
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("Yes on &quot;Clean rivers by 2030&quot;"), std::string::npos);
    EXPECT_NE(page->body.find("Yes on &quot;Clean air near schools&quot;"), std::string::npos);
    auto pressed = server->Client().Post("/confirm", "t=" + trust.TokenSentTo(Voter), FormType);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->status, 200);
    EXPECT_EQ(trust.Outbox(),
              (std::vector<std::string>{Mail, "confirmation bo@example.org", Office, Office}));
    EXPECT_EQ(Tally(trust.Db(), "river1"), "1/0");
    EXPECT_EQ(Tally(trust.Db(), "air1"), "1/1") << "bo's vote still waits";
}

// The confirmation e-mails go to voters: no office's report names them, nor the status page.
TEST_F(ConfirmationTest, AVotersConfirmationMailIsInNoOfficesReport) {
    auto server = trust.Start();
    ASSERT_EQ(ReplyWord(trust.Vote(server->Port(), "river1", Voter)), "OK");
    ASSERT_EQ(ReplyWord(trust.Vote(server->Port(), "park1", "bo@example.org")), "OK");
    std::vector<std::string> offices;
    for (const OfficeDelivery& office : LoadDeliveryReport(trust.Db())) {
        offices.push_back(office.code + " " + office.address + " " +
                          std::to_string(office.waiting));
    }
    EXPECT_EQ(offices, (std::vector<std::string>{"sen1 jane.roe@senate.example 1"}));
    auto status = server->Client().Get("/status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->body.find(Voter), std::string::npos);
}

TEST_F(ConfirmationTest, AnActionThatAsksNoConfirmationForwardsAtOnce) {
    auto server = trust.Start();
    std::string reply = trust.Vote(server->Port(), "park1", Voter);
    EXPECT_EQ(ReplyWord(reply), "OK");
    EXPECT_EQ(Body(reply).find("e-mail"), std::string::npos) << reply;
    EXPECT_EQ(trust.Outbox(), (std::vector<std::string>{Office}));
    EXPECT_EQ(Tally(trust.Db(), "park1"), "1/0");
}

TEST_F(ConfirmationTest, AForgottenVoterLeavesNoLinkTrustOrHeldMessage) {
    auto server = trust.Start({100, 100, 100});
    ASSERT_EQ(ReplyWord(trust.Vote(server->Port(), "river1", Voter)), "OK");
    std::string token = trust.TokenSentTo(Voter);
    ASSERT_EQ(ReplyWord(trust.Vote(server->Port(), "park1", Voter)), "OK");
    ForgetOutcome outcome;
    std::string error;
    ASSERT_TRUE(ForgetVoter(trust.Db(), Voter, "test", outcome, error)) << error;
    for (const char* table : {"held_outbox", "confirmations", "trusted_senders"}) {
        EXPECT_EQ(CountRows(trust.Db(), table), 0) << table;
    }
    Statement counted(trust.Db(), "SELECT COUNT(*) FROM vote_counts WHERE subject = ?");
    ASSERT_TRUE(counted.Bind(1, Voter).Step());
    EXPECT_EQ(counted.Int(0), 0);
    counted.Reset();
    auto page = server->Client().Post("/confirm", "t=" + token, FormType);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 404);
}

} // namespace
} // namespace voxserver
