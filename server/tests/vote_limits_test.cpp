// The bounds on votes: each refuses exactly the vote past it, with the program's refusal, logs
// once per window, counts on the status page, and holds across servers of one database; the
// defaults leave a school's traffic through one address alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "campaign/campaign_store.h"
#include "test_database.h"
#include "trust_fixture.h"
#include "vote_load.h"
#include "votes/vote_limits.h"

namespace voxserver {
namespace {

TEST(LimitSubject, CountsAnIpv6ClientByItsNetwork) {
    const std::pair<const char*, const char*> cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff::1", "2001:db8:1:2::/64"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"::1", "::/64"},
        {"", ""},
    };
    for (const auto& [address, subject] : cases) {
        EXPECT_EQ(LimitSubject(address), subject) << address;
    }
}

// The n-th vote of a case (from 0): its action, voter and client address.
struct Posted {
    std::string action;
    std::string email;
    std::string from;
};

struct BoundCase {
    const char* name;
    VoteLimits limits;
    int64_t bound;
    std::function<Posted(int)> vote;
    int64_t step;   // seconds between votes
    int64_t window; // the bound's window
};

const char* const Actions[] = {"park1", "river1", "air1", "soil1"};

const BoundCase BoundCases[] = {
    {"per address and minute",
     {3, 0, 0},
     3,
     [](int n) {
         return Posted{"park1", "v" + std::to_string(n) + "@example.org", "127.0.0.1"};
     },
     1,
     60},
    {"per address and day",
     {0, 4, 0},
     4,
     [](int n) {
         return Posted{"park1", "v" + std::to_string(n) + "@example.org", "127.0.0.1"};
     },
     600,
     86400},
    // The same voter on every action, from addresses of its own: the voter is what is counted.
    {"per e-mail address and day",
     {0, 0, 2},
     2,
     [](int n) {
         return Posted{Actions[n % 4], "ann@example.org", "127.0.0." + std::to_string(2 + n)};
     },
     600,
     86400},
    // Names, not votes: each voter votes twice, and the fourth name is refused.
    {"distinct e-mail addresses per address and day",
     {0, 0, 0, 3},
     6,
     [](int n) {
         return Posted{Actions[n % 2], "v" + std::to_string(n / 2) + "@example.org", "127.0.0.1"};
     },
     600,
     86400},
};

TEST(VoteBounds, EachRefusesExactlyTheVotePastItUntilItsWindowEnds) {
    for (const BoundCase& c : BoundCases) {
        SCOPED_TRACE(c.name);
        TrustFixture trust(std::string("bound") + std::to_string(&c - BoundCases));
        // Start on a window's first second.
        trust.clock->store(TrustEpoch - TrustEpoch % c.window);
        auto server = trust.Start(c.limits);
        for (int n = 0; n <= c.bound; ++n) {
            Posted posted = c.vote(n);
            std::string reply =
                trust.Vote(server->Port(), posted.action, posted.email, posted.from.c_str());
            if (n < c.bound) {
                EXPECT_EQ(ReplyWord(reply), "OK") << n << ": " << reply;
            } else {
                EXPECT_EQ(TrustFixture::Status(reply), 429) << n << ": " << reply;
                EXPECT_NE(reply.find("\r\n\r\nREFUSED\r\n<p>Too many votes"), std::string::npos)
                    << reply;
            }
            trust.clock->fetch_add(c.step);
        }
        // Nothing of the refused vote is stored.
        EXPECT_EQ(CountRows(trust.Db(), "votes"), c.bound);
        // The next window takes votes again.
        trust.clock->store(TrustEpoch - TrustEpoch % c.window + c.window);
        Posted next = c.vote(static_cast<int>(c.bound) + 1);
        EXPECT_EQ(ReplyWord(trust.Vote(server->Port(), next.action, next.email, next.from.c_str())),
                  "OK");
    }
}

// A name refused over its address's names stays refused when it comes again; a name counted
// before the bound was reached goes on voting; a name first seen elsewhere is not this
// address's.
TEST(VoteBounds, ANameRefusedStaysRefusedAndANameCountedGoesOnVoting) {
    TrustFixture trust;
    auto server = trust.Start({0, 0, 0, 2});
    auto vote = [&](const char* action, const char* email, const char* from = "127.0.0.1") {
        return TrustFixture::Status(trust.Vote(server->Port(), action, email, from));
    };
    EXPECT_EQ(vote("park1", "cy@example.org", "127.0.0.9"), 200);
    std::vector<int> statuses = {
        vote("park1", "ann@example.org"), vote("park1", "bo@example.org"),
        vote("river1", "cy@example.org"), vote("park1", "dee@example.org"),
        vote("park1", "dee@example.org"), vote("river1", "ann@example.org"),
        vote("river1", "bo@example.org"),
    };
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 429, 429, 200, 200}));
    auto status = server->Client().Get("/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->body.find("<li>over the votes in new e-mail addresses from one client "
                                "address in a day: 2 votes</li>"),
              std::string::npos)
        << status->body;
}

TEST(VoteBounds, AnAlreadyVotedAnswerCountsAsAVote) {
    TrustFixture trust;
    auto server = trust.Start({2, 0, 0});
    EXPECT_EQ(ReplyWord(trust.Vote(server->Port(), "park1", "ann@example.org")), "OK");
    EXPECT_EQ(ReplyWord(trust.Vote(server->Port(), "park1", "ann@example.org")), "VOTED");
    EXPECT_EQ(TrustFixture::Status(trust.Vote(server->Port(), "park1", "bo@example.org")), 429);
}

TEST(VoteBounds, ARefusalIsLoggedOncePerWindowAndCountedOnTheStatusPage) {
    TrustFixture trust;
    FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    auto server = trust.Start({2, 0, 0}, log);
    auto vote = [&](int n) {
        return TrustFixture::Status(
            trust.Vote(server->Port(), "park1", "v" + std::to_string(n) + "@example.org"));
    };
    std::vector<int> statuses;
    for (int n = 0; n < 5; ++n) {
        statuses.push_back(vote(n));
    }
    trust.clock->fetch_add(60);
    for (int n = 5; n < 8; ++n) {
        statuses.push_back(vote(n));
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 429, 429, 429, 200, 200, 429}));
    auto status = server->Client().Get("/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->body.find("<p id=\"refused\">Votes refused over the bounds on votes: 4.</p>"),
              std::string::npos);
    EXPECT_NE(status->body.find("<li>over the votes from one client address in a minute: 4 "
                                "votes</li>"),
              std::string::npos);
    server->Stop();
    std::rewind(log);
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, log)) > 0;) {
        text.append(chunk, n);
    }
    std::fclose(log);
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("votes refused: client address 127.0.0.1 over 2 votes a "
                                        "minute",
                                        at)) != std::string::npos;
         ++at) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u) << text;
}

// One address of a school through a school day: 1,000 pupils in 34 sessions of 30 at a computer
// room's pace (a vote each per 15 s, 120 a minute), each on every action; then a new pupil.
TEST(VoteBounds, TheDefaultsLeaveASchoolsDayThroughOneAddressAlone) {
    TrustFixture trust;
    int64_t now = TrustEpoch - 4 * 3600; // 08:00
    VotePolicy policy;
    policy.limits = DefaultVoteLimits();
    policy.confirmation.publicUrl = "https://vote.narvel.example";
    policy.clock = [&now] { return now; };
    Transaction transaction(trust.Db());
    ASSERT_TRUE(transaction.Began());
    VoteWriter writer(trust.Db(), policy);
    std::string error;
    int pupil = 0;
    auto vote = [&](int who, const char* action) {
        VoteSubmission submission = SampleSubmission();
        submission.email = "pupil" + std::to_string(who) + "@school.example";
        submission.questionCode = action;
        return writer.Store(trust.campaign, *trust.campaign.FindAction(action), submission, error,
                            "198.51.100.20");
    };
    int64_t refused = 0;
    for (int session = 0; session < 34; ++session) {
        int64_t start = TrustEpoch - 4 * 3600 + session * 15 * 60;
        for (int seat = 0; seat < 30 && pupil + seat < 1000; ++seat) {
            for (int k = 0; k < 4; ++k) {
                now = start + (seat * 4 + k) / 2; // two votes a second in the room
                refused += vote(pupil + seat, Actions[k]) == StoreOutcome::Refused;
            }
        }
        pupil += 30;
    }
    EXPECT_EQ(refused, 0);
    now = TrustEpoch + 5 * 3600;
    EXPECT_EQ(vote(5000, "park1"), StoreOutcome::Stored) << error;
}

// Votes reach the servers in turn: the bound is the database's, not each server's.
TEST(PostgresOnlyVoteBounds, TwoServersOfOneDatabaseShareTheBounds) {
    ASSERT_TRUE(TestingOnPostgres()) << "needs the tests' PostgreSQL cluster";
    TrustFixture trust;
    auto first = trust.Start({4, 0, 0});
    auto second = trust.Start({4, 0, 0});
    std::vector<int> statuses;
    for (int n = 0; n < 6; ++n) {
        int port = n % 2 ? second->Port() : first->Port();
        statuses.push_back(
            TrustFixture::Status(trust.Vote(port, "park1", "v" + std::to_string(n) + "@x.org")));
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 200, 429, 429}));
}

TEST(PostgresOnlyVoteBounds, TwoServersOfOneDatabaseShareTheNamesOfAnAddress) {
    ASSERT_TRUE(TestingOnPostgres()) << "needs the tests' PostgreSQL cluster";
    TrustFixture trust;
    auto first = trust.Start({0, 0, 0, 2});
    auto second = trust.Start({0, 0, 0, 2});
    std::vector<int> statuses;
    for (int n = 0; n < 4; ++n) {
        int port = n % 2 ? second->Port() : first->Port();
        statuses.push_back(
            TrustFixture::Status(trust.Vote(port, "park1", "v" + std::to_string(n) + "@x.org")));
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 429, 429}));
}

} // namespace
} // namespace voxserver
