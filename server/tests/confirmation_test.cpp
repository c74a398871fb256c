// Votes on actions that ask for confirmation: stored at once, forwarded only once their voter
// has pressed the button on the e-mail's link, exactly once; a trusted sender is not asked
// again; waiting votes share one e-mail; a used, expired or unknown link confirms nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "campaign/campaign_store.h"
#include "mail/outbox_report.h"
#include "test_database.h"
#include "trust_fixture.h"
#include "votes/exports.h"
#include "votes/vote_committer.h"
#include "votes/vote_store.h"
#include "votes/voter_erasure.h"
#include "web/confirmation_pages.h"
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

VotePolicy TrustPolicy() {
    VotePolicy policy;
    policy.confirmation.publicUrl = "https://vote.narvel.example";
    policy.clock = [] { return TrustEpoch; };
    return policy;
}

// A vote stored as a server stores it, committed before its link is made.
StoreOutcome StoreAlone(TrustFixture& trust, const char* action, const char* email) {
    VoteWriter writer(trust.Db(), TrustPolicy());
    VoteSubmission vote = SampleSubmission(email);
    vote.questionCode = action;
    vote.recipients = {0};
    vote.offered = trust.campaign.FindAction(action)->item.recipients;
    Transaction transaction(trust.Db());
    std::string error;
    StoreOutcome outcome =
        writer.Store(trust.campaign, *trust.campaign.FindAction(action), vote, error);
    EXPECT_TRUE(transaction.Commit()) << error;
    return outcome;
}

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

// A server stopped between a vote's commit and its link: the next start makes it.
TEST_F(ConfirmationTest, AVoteLeftWithoutItsLinkGetsItWhenAServerStarts) {
    ASSERT_EQ(StoreAlone(trust, "river1", Voter), StoreOutcome::AwaitingConfirmation);
    EXPECT_EQ(CountRows(trust.Db(), "confirmations"), 0);
    auto server = trust.Start();
    EXPECT_EQ(trust.Outbox(), (std::vector<std::string>{Mail}));
    EXPECT_EQ(trust.TokenSentTo(Voter).size(), 66u);
}

// A vote not yet linked when its voter confirms an earlier one: the voter is trusted by then,
// and the vote goes to the office without a second e-mail.
TEST_F(ConfirmationTest, AVoteLinkedAfterItsVoterConfirmedIsForwardedWithoutAnotherEmail) {
    auto server = trust.Start();
    ASSERT_EQ(ReplyWord(trust.Vote(server->Port(), "river1", Voter)), "OK");
    std::string token = trust.TokenSentTo(Voter);
    ASSERT_EQ(StoreAlone(trust, "air1", Voter), StoreOutcome::AwaitingConfirmation);
    auto pressed = server->Client().Post("/confirm", "t=" + token, FormType);
    ASSERT_TRUE(pressed);
    ASSERT_EQ(pressed->status, 200);
    EXPECT_EQ(Tally(trust.Db(), "air1"), "0/1");
    std::string error;
    EXPECT_EQ(LinkWaitingVotes(trust.Db(), TrustPolicy().confirmation, TrustEpoch, 10, error),
              LinkRound::Done)
        << error;
    EXPECT_EQ(trust.Outbox(), (std::vector<std::string>{Mail, Office, Office}));
    EXPECT_EQ(Tally(trust.Db(), "air1"), "1/0");
    EXPECT_EQ(CountRows(trust.Db(), "held_outbox"), 0);
}

// Each step takes the oldest votes up to its bound; a voter whose votes fall on both sides of
// it has one link.
TEST_F(ConfirmationTest, LinksAreMadeAStepAtATimeAndAVoterSplitBetweenStepsHasOne) {
    for (const char* action : {"river1", "air1", "soil1"}) {
        ASSERT_EQ(StoreAlone(trust, action, Voter), StoreOutcome::AwaitingConfirmation);
    }
    ASSERT_EQ(StoreAlone(trust, "river1", "bo@example.org"), StoreOutcome::AwaitingConfirmation);
    std::string error;
    const ConfirmationSettings settings = TrustPolicy().confirmation;
    EXPECT_EQ(LinkWaitingVotes(trust.Db(), settings, TrustEpoch, 2, error), LinkRound::More);
    EXPECT_EQ(CountRows(trust.Db(), "confirmations"), 1);
    // A full step cannot know that none remain.
    EXPECT_EQ(LinkWaitingVotes(trust.Db(), settings, TrustEpoch, 2, error), LinkRound::More);
    EXPECT_EQ(LinkWaitingVotes(trust.Db(), settings, TrustEpoch, 2, error), LinkRound::Done);
    EXPECT_EQ(trust.Outbox(), (std::vector<std::string>{Mail, "confirmation bo@example.org"}));
    Statement links(trust.Db(),
                    "SELECT COUNT(DISTINCT confirmation_id) FROM votes WHERE email = ?");
    ASSERT_TRUE(links.Bind(1, Voter).Step());
    EXPECT_EQ(links.Int(0), 1);
}

// Voters linked in one step each get their own link: the link in an e-mail confirms its
// addressee's votes and no one else's, and names them in its e-mail.
TEST_F(ConfirmationTest, VotersLinkedInOneStepEachConfirmTheirOwnVotes) {
    const char* voters[] = {"cy@example.org", Voter, "bo@example.org", "di@example.org"};
    for (const char* email : voters) {
        ASSERT_EQ(StoreAlone(trust, "river1", email), StoreOutcome::AwaitingConfirmation);
    }
    ASSERT_EQ(StoreAlone(trust, "air1", "bo@example.org"), StoreOutcome::AwaitingConfirmation);
    std::string error;
    ASSERT_EQ(LinkWaitingVotes(trust.Db(), TrustPolicy().confirmation, TrustEpoch, 10, error),
              LinkRound::Done)
        << error;
    EXPECT_EQ(CountRows(trust.Db(), "confirmations"), 4);
    Statement mail(trust.Db(), "SELECT body FROM outbox WHERE recipient_address = ?");
    ASSERT_TRUE(mail.Bind(1, "bo@example.org").Step());
    EXPECT_NE(mail.Text(0).find("Yes vote on \"Clean rivers by 2030\""), std::string::npos);
    mail.Reset();
    auto server = trust.Start();
    auto pressed =
        server->Client().Post("/confirm", "t=" + trust.TokenSentTo("bo@example.org"), FormType);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->status, 200);
    EXPECT_EQ(Tally(trust.Db(), "river1"), "1/3");
    EXPECT_EQ(Tally(trust.Db(), "air1"), "1/0");
    Statement confirmed(trust.Db(), "SELECT email FROM votes WHERE confirmed = 1 ORDER BY id");
    std::vector<std::string> emails;
    while (confirmed.Step()) {
        emails.push_back(confirmed.Text(0));
    }
    EXPECT_EQ(emails, (std::vector<std::string>{"bo@example.org", "bo@example.org"}));
}

// Votes that never stop coming do not hold the links up: while the writer always has votes
// queued, the links of the first are made within a second.
TEST_F(ConfirmationTest, LinksAreMadeWhileVotesKeepTheWriterBusy) {
    VoteCommitter committer;
    std::string error;
    ASSERT_TRUE(committer.Start(trust.location, error, nullptr, TrustPolicy())) << error;
    const PublishedItem& action = *trust.campaign.FindAction("river1");
    auto started = std::chrono::steady_clock::now();
    std::atomic<int> submitted{0};
    std::atomic<int64_t> linkedWhileBusy{-1};
    std::promise<void> stopped;
    std::function<void()> submit = [&] {
        VoteJob job;
        job.campaign = &trust.campaign;
        job.action = &action;
        job.vote = SampleSubmission(("v" + std::to_string(submitted++) + "@x.org").c_str());
        job.vote.questionCode = "river1";
        job.done = [&](StoreOutcome, const std::string&) {
            // Each answer queues the next vote, so that the queue never runs dry, until 2.5 s
            // have passed; then what has been linked so far is read.
            if (linkedWhileBusy >= 0) {
                return;
            }
            if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(2500)) {
                submit();
                return;
            }
            std::string readError;
            auto reader = Database::OpenForReading(trust.location, readError);
            Statement links(*reader, "SELECT COUNT(*) FROM confirmations");
            linkedWhileBusy = links.Step() ? links.Int(0) : 0;
            stopped.set_value();
        };
        committer.Submit(std::move(job));
    };
    for (int n = 0; n < 600; ++n) {
        submit();
    }
    stopped.get_future().wait();
    committer.Stop();
    EXPECT_GT(linkedWhileBusy, 0);
    // Stopping links the rest.
    EXPECT_EQ(CountRows(trust.Db(), "confirmations"), submitted.load());
}

// Two servers take one voter's votes at once: the voter still gets one e-mail.
TEST(PostgresOnlyConfirmations, TwoServersOfOneDatabaseSendEachVoterOneEmail) {
    ASSERT_TRUE(TestingOnPostgres()) << "needs the tests' PostgreSQL cluster";
    TrustFixture trust;
    auto first = trust.Start();
    auto second = trust.Start();
    constexpr int Voters = 40;
    std::vector<std::thread> posting;
    for (int side = 0; side < 2; ++side) {
        posting.emplace_back([&, side] {
            for (int n = 0; n < Voters; ++n) {
                trust.Vote((side ? second : first)->Port(), side ? "air1" : "river1",
                           "v" + std::to_string(n) + "@example.org");
            }
        });
    }
    for (std::thread& thread : posting) {
        thread.join();
    }
    ASSERT_TRUE(trust.LinksMade());
    Statement mails(trust.Db(), "SELECT COUNT(*), COUNT(DISTINCT recipient_address) FROM outbox "
                                "WHERE purpose = 'confirmation'");
    ASSERT_TRUE(mails.Step());
    EXPECT_EQ(mails.Int(0), Voters);
    EXPECT_EQ(mails.Int(1), Voters);
}

// While one server links (it holds the links' lock), another links nothing and tries later.
TEST(PostgresOnlyConfirmations, OneServerAtATimeLinksTheWaitingVotes) {
    ASSERT_TRUE(TestingOnPostgres()) << "needs the tests' PostgreSQL cluster";
    TrustFixture trust;
    ASSERT_EQ(StoreAlone(trust, "river1", Voter), StoreOutcome::AwaitingConfirmation);
    auto other = OpenOrDie(trust.location);
    Transaction linking(*other);
    ASSERT_TRUE(linking.Began());
    ASSERT_TRUE(other->Exec("SELECT pg_advisory_xact_lock(7386024)"));
    std::string error;
    const ConfirmationSettings settings = TrustPolicy().confirmation;
    EXPECT_EQ(LinkWaitingVotes(trust.Db(), settings, TrustEpoch, 10, error), LinkRound::Busy);
    EXPECT_EQ(CountRows(trust.Db(), "confirmations"), 0);
    ASSERT_TRUE(linking.Commit());
    EXPECT_EQ(LinkWaitingVotes(trust.Db(), settings, TrustEpoch, 10, error), LinkRound::Done);
    EXPECT_EQ(CountRows(trust.Db(), "confirmations"), 1);
}

TEST(ConfirmedPage, PromisesNoQuietNextVoteWhenEveryVoteIsAsked) {
    ConfirmationView confirmed;
    confirmed.state = ConfirmationState::Confirmed;
    const struct {
        int64_t trustPeriod;
        const char* says;
        const char* never;
    } cases[] = {
        {180 * 86400, "Your next votes are forwarded without asking you again.",
         "asks for its own confirmation"},
        {1, "Your next votes are forwarded without asking you again.",
         "asks for its own confirmation"},
        {0, "Each of your next votes asks for its own confirmation.", "without asking you again"},
    };
    for (const auto& c : cases) {
        ConfirmationAnswer answer = ConfirmedPage(confirmed, c.trustPeriod);
        EXPECT_EQ(answer.status, 200);
        EXPECT_NE(answer.page.find(c.says), std::string::npos) << c.trustPeriod;
        EXPECT_EQ(answer.page.find(c.never), std::string::npos) << c.trustPeriod;
    }
}

// The thank-you page promises an e-mail only when the server knows. On SQLite a vote's link is
// made in the vote's own commit, before the answer: the page sends the voter to the e-mail
// (here the earlier one, whose link now confirms both votes). On PostgreSQL the link is made
// after the answer, and the voter may confirm another vote first: then no e-mail comes for
// this one, and the page says so.
TEST_F(ConfirmationTest, TheThankYouPagePromisesAnEmailOnlyWhenItKnowsOneComes) {
    auto server = trust.Start();
    ASSERT_EQ(ReplyWord(trust.Vote(server->Port(), "river1", Voter)), "OK");
    std::string token = trust.TokenSentTo(Voter);
    std::string reply = trust.Vote(server->Port(), "air1", Voter);
    ASSERT_EQ(ReplyWord(reply), "OK") << reply;
    EXPECT_NE(Body(reply).find("Please look for our e-mail to ann@example.org and open its link "
                               "to confirm your vote: only then is it counted as confirmed and "
                               "forwarded to Senator Jane Roe."),
              std::string::npos)
        << reply;
    const std::string unsure = "If you confirmed another vote a moment ago, this one needs no "
                               "e-mail: it is confirmed and forwarded as well.";
    if (TestingOnPostgres()) {
        EXPECT_NE(Body(reply).find(unsure), std::string::npos) << reply;
    } else {
        EXPECT_EQ(Body(reply).find(unsure), std::string::npos) << reply;
        Statement linked(trust.Db(), "SELECT COUNT(DISTINCT confirmation_id) FROM votes");
        ASSERT_TRUE(linked.Step());
        EXPECT_EQ(linked.Int(0), 1) << "both votes on the first link before the answer";
    }
    auto pressed = server->Client().Post("/confirm", "t=" + token, FormType);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->status, 200);
    EXPECT_EQ(trust.Outbox(), (std::vector<std::string>{Mail, Office, Office}));
    EXPECT_EQ(Tally(trust.Db(), "air1"), "1/0");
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

// With the bounds on votes and without them: on PostgreSQL the bounds' statement reads the
// voter's trust too.
void ExpectTrustedUntilTheTrustEnds(TrustFixture& trust, const VoteLimits& limits) {
    auto server = trust.Start(limits);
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

TEST_F(ConfirmationTest, ATrustedSenderIsForwardedAtOnceUntilTheTrustEnds) {
    {
        SCOPED_TRACE("no bounds on votes");
        ExpectTrustedUntilTheTrustEnds(trust, VoteLimits{});
    }
    SCOPED_TRACE("the default bounds on votes");
    TrustFixture bounded("trust-bounded");
    ExpectTrustedUntilTheTrustEnds(bounded, DefaultVoteLimits());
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
