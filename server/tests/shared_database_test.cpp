// Several servers on one database, as behind a load balancer: a vote is stored once whichever
// server takes it, each outbox message goes out once, a published change reaches every server,
// and an installation is alerted once though it reaches the servers in turn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "campaign/campaign_store.h"
#include "loopback_smtp_relay.h"
#include "mail/smtp_delivery.h"
#include "model/action_slots.h"
#include "server_process.h"
#include "test_database.h"
#include "test_server.h"
#include "text/web_text.h"
#include "vote_fixture.h"
#include "vote_load.h"
#include "votes/exports.h"
#include "votes/vote_store.h"
#include "wire/feed_format.h"
#include "wire/requests.h"

namespace voxserver {
namespace {

constexpr char HostPort[] = "127.0.0.1:18080";

// The starting alert of 99 stands for no readable answer: it equals neither 0 nor 1, so a failed
// fetch cannot pass a check on the flag.
struct FeedSeen {
    uint32_t alert = 99;
    std::string first; // the first slot's question code
};

// Asks for a feed as the program would: the request comes from the client's own formatter, and the
// reply is decoded with its body finder and feed reader. The serial tells the server which
// installation is asking, so tests vary it or repeat it on purpose.
FeedSeen FetchFeed(int port, const char* serial) {
    FeedRequestFields fields{
        "jane.doe@example.org", "1.09", "01DA2B3C4D5E6F70", "IL", "62701", 0, serial};
    char request[RequestBufferSize];
    size_t length = FormatFeedRequest(request, sizeof request, fields, HostPort);
    std::string raw = RawExchange(port, std::string(request, length));
    std::vector<char> buffer(raw.begin(), raw.end());
    // The added zero ends the text for the search but is left out of the size passed with it.
    buffer.push_back('\0');
    int32_t start = FindHttpBody(buffer.data(), static_cast<int32_t>(raw.size()));
    FeedSeen seen;
    // Without a body the defaults are returned, so callers see alert 99 and an empty question
    // code.
    if (start <= 0 || static_cast<size_t>(start) >= raw.size()) {
        return seen;
    }
    std::string body = raw.substr(static_cast<size_t>(start));
    FeedReader reader(reinterpret_cast<const unsigned char*>(body.data()), body.size());
    FeedHeader header = reader.ReadHeader();
    seen.alert = header.AlertFlag;
    // The reader moves through the body in order, so the header must be read before the slot. A
    // feed with no actions has no slot to read, and the question code stays empty.
    if (header.ActionCount > 0) {
        ActionSlot slot{};
        uint8_t checks[RecipientTotal] = {};
        reader.ReadSlot(slot, checks);
        seen.first = slot.QuestionCode;
    }
    return seen;
}

class SharedDatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(PublishDemoCampaign(Location())); }
    std::string Location() const { return folder.Db("shared"); }
    // Servers started here share the one database of the test's folder. The short flush interval
    // gets the record of what an installation was sent into the database soon, which the alert
    // test polls for.
    std::unique_ptr<RunningServer> StartServer(std::chrono::milliseconds campaignCheck) {
        ServerOptions options = TestServerOptions(Location());
        options.campaignCheck = campaignCheck;
        options.installationFlush = std::chrono::milliseconds(20);
        return std::make_unique<RunningServer>(options);
    }

    TempFolder folder;
};

// Servers that each remember what they sent, or deliver the outbox, side by side: one SQLite
// file is served, and delivered, by one server, so these run on PostgreSQL alone.
class PostgresOnlySharedDatabaseTest : public SharedDatabaseTest {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so without PostgreSQL these
        // tests are reported as failed, not skipped.
        ASSERT_TRUE(TestingOnPostgres()) << "needs the tests' PostgreSQL cluster";
        SharedDatabaseTest::SetUp();
    }
};

// Each round sends one identical vote from eight threads, four to each server, so the duplicates
// race both within a server and between the two. Exactly one may be told OK; the other seven must
// hear VOTED.
TEST_F(SharedDatabaseTest, ParallelIdenticalVotesOnTwoServersStoreOne) {
    auto first = StartServer(std::chrono::milliseconds(0));
    auto second = StartServer(std::chrono::milliseconds(0));
    CampaignItem water = DemoCampaign().items[0];
    for (int round = 0; round < 5; ++round) {
        std::string voter = "same" + std::to_string(round) + "@example.org";
        Activist activist = SampleActivist(voter.c_str());
        bool checked[5] = {true, true, false, false, false};
        std::string body = ProgramVoteBody(water, activist, 1, checked, "Once.", "f@example.org");
        std::mutex mutex;
        std::map<std::string, int> words;
        std::vector<std::thread> clients;
        for (int c = 0; c < 8; ++c) {
            int port = c % 2 ? first->Port() : second->Port();
            // The port is captured by value because it ends with the loop pass, while the client
            // thread may still be running. The mutex guards the map of replies that the threads
            // share.
            clients.emplace_back([&, port] {
                std::string word = ReplyWord(PostProgramVote(port, body));
                std::lock_guard<std::mutex> lock(mutex);
                ++words[word];
            });
        }
        for (std::thread& client : clients) {
            client.join();
        }
        EXPECT_EQ(words["OK"], 1) << voter;
        EXPECT_EQ(words["VOTED"], 7) << voter;
    }
    auto db = OpenOrDie(Location());
    // Five rounds with a new voter each leave 5 votes. Two boxes are checked in each, giving 5 x 2
    // = 10 recipients and as many outbox messages. The friend's address is the same in every
    // round, hence a single invitation.
    EXPECT_EQ(CountRows(*db, "votes"), 5);
    EXPECT_EQ(CountRows(*db, "vote_recipients"), 10);
    EXPECT_EQ(CountRows(*db, "outbox"), 10);
    EXPECT_EQ(CountRows(*db, "invitations"), 1) << "the friend is invited once";
}

TEST_F(SharedDatabaseTest, APublishOnOneServerReachesTheOthersFeed) {
    // Each server reads the campaign's revision every 200 ms.
    auto first = StartServer(std::chrono::milliseconds(200));
    auto second = StartServer(std::chrono::milliseconds(200));
    // Both servers must first serve the old order, so that seeing rail26 later proves they picked
    // up a change.
    ASSERT_EQ(FetchFeed(first->Port(), "0000AAA1").first, "water26");
    ASSERT_EQ(FetchFeed(second->Port(), "0000AAA2").first, "water26");
    {
        auto db = OpenOrDie(Location());
        std::string error;
        // The reorder is written straight to the database, past both servers, so each can learn of
        // it only by reading the database again.
        ASSERT_TRUE(ReorderItems(*db, {"rail26"}, error)) << error;
    }
    // Polls until both servers show the new first item. The 20 seconds only bound a failure: with
    // a check every 200 ms the change should show far sooner.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string firstSees, secondSees;
    while (std::chrono::steady_clock::now() < deadline &&
           (firstSees != "rail26" || secondSees != "rail26")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        firstSees = FetchFeed(first->Port(), "0000AAA3").first;
        secondSees = FetchFeed(second->Port(), "0000AAA4").first;
    }
    EXPECT_EQ(firstSees, "rail26");
    EXPECT_EQ(secondSees, "rail26");
}

TEST_F(SharedDatabaseTest, AChangeMadeWhileNoFeedAsksIsInTheFirstFeedAfterIt) {
    // A program fetches its feed once at its start: that one answer must carry what was published
    // a while before, even when no feed came in between and feeds may not wait for the database.
    ServerOptions options = TestServerOptions(Location());
    options.campaignCheck = std::chrono::milliseconds(200);
    options.feedReadWait = std::chrono::milliseconds(0);
    RunningServer server(options);
    ASSERT_EQ(FetchFeed(server.Port(), "0000CCC1").first, "water26");
    {
        auto db = OpenOrDie(Location());
        std::string error;
        ASSERT_TRUE(ReorderItems(*db, {"rail26"}, error)) << error;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(FetchFeed(server.Port(), "0000CCC2").first, "rail26");
}

// The newest action an installation was sent, as the servers recorded it.
int64_t NewestSent(const std::string& location, const char* serial) {
    // Opens its own connection on each call and gives 0 for a serial with no row, so a caller can
    // wait for the value to rise above 0.
    auto db = OpenOrDie(location);
    Statement find(*db, "SELECT newest_item_sent FROM installations WHERE serial = ?");
    find.Bind(1, serial);
    return find.Step() ? find.Int(0) : 0;
}

TEST_F(PostgresOnlySharedDatabaseTest, AnInstallationReachingTwoServersInTurnIsAlertedOnce) {
    auto first = StartServer(std::chrono::milliseconds(0));
    auto second = StartServer(std::chrono::milliseconds(0));
    const char* serial = "0000BEE1";
    // The second server meets the program first and remembers what it sent.
    EXPECT_EQ(FetchFeed(second->Port(), serial).alert, 1u);
    // A server's record of a send reaches the database some time after the feed is answered, hence
    // the polling. On a timeout the last value is returned, and the caller's check that it rose
    // then fails.
    auto waitFor = [&](int64_t above) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (NewestSent(Location(), serial) <= above &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return NewestSent(Location(), serial);
    };
    // The first server can learn of the second's alert only through the database, so it must not
    // be asked until the record is there.
    int64_t before = waitFor(0);
    ASSERT_GT(before, 0);
    EXPECT_EQ(FetchFeed(first->Port(), serial).alert, 0u) << "the other server knows it was sent";
    // A newer action: the first server alerts the program to it, once, and so does neither again.
    {
        auto db = OpenOrDie(Location());
        std::string error;
        CampaignFile extra;
        ASSERT_TRUE(ParseCampaignFile("[action new26]\ntitle = A newer question\n", extra, error));
        ASSERT_TRUE(PublishCampaign(*db, extra, error)) << error;
    }
    EXPECT_EQ(FetchFeed(first->Port(), serial).alert, 1u);
    // Waits for a value above the earlier one, so the second server is asked only after the newer
    // send is recorded. Its own memory still holds the older action at that point.
    ASSERT_GT(waitFor(before), before);
    EXPECT_EQ(FetchFeed(second->Port(), serial).alert, 0u)
        << "what the second server remembered is older than the database";
    EXPECT_EQ(FetchFeed(first->Port(), serial).alert, 0u);
}

// Thirty votes to two recipients each put 60 messages in the outbox, and three deliverers then
// compete for them. Each may take up to 1000, so any one could send them all, and only their
// coordination through the database prevents repeats.
TEST_F(PostgresOnlySharedDatabaseTest, TwoServersDeliveringAtOnceSendEachMessageOnce) {
    constexpr int Voters = 30;
    {
        auto db = OpenOrDie(Location());
        Campaign campaign;
        std::string error;
        ASSERT_TRUE(LoadCampaign(*db, campaign, error)) << error;
        for (int v = 0; v < Voters; ++v) {
            std::string voter = "v" + std::to_string(v) + "@example.org";
            VoteSubmission vote = SampleSubmission(voter.c_str());
            vote.offered = campaign.items[0].item.recipients;
            vote.recipients = {0, 1};
            ASSERT_EQ(StoreVote(*db, campaign, campaign.items[0], vote, error),
                      StoreOutcome::Stored)
                << error;
        }
    }
    // Slow enough over each message that the deliverers overlap.
    LoopbackSmtpRelay relay(std::chrono::milliseconds(5));
    SmtpRelay settings;
    settings.port = relay.Port();
    settings.from = "votes@narvel.example";
    std::atomic<int> sent{0};
    std::vector<std::thread> deliverers;
    for (int d = 0; d < 3; ++d) {
        deliverers.emplace_back([&] {
            // Each deliverer opens its own connection, as separate servers would, instead of
            // sharing one between threads.
            auto db = OpenOrDie(Location());
            ASSERT_TRUE(db);
            DeliveryReport report = DeliverOutbox(*db, settings, 1000);
            EXPECT_EQ(report.failed, 0);
            sent += report.sent;
        });
    }
    for (std::thread& deliverer : deliverers) {
        deliverer.join();
    }
    std::vector<std::string> messages = relay.Messages();
    // A message is told apart by its recipient and its voter's reply address, and these 60 pairs
    // all differ. Both counts are needed: one message sent twice and another lost would still
    // total 60, but only 59 would be distinct.
    std::set<std::string> distinct(messages.begin(), messages.end());
    EXPECT_EQ(messages.size(), 2u * Voters);
    EXPECT_EQ(distinct.size(), 2u * Voters) << "a message went out twice";
    EXPECT_EQ(sent, 2 * Voters);
    auto db = OpenOrDie(Location());
    Statement unsent(*db, "SELECT COUNT(*), SUM(attempts) FROM outbox WHERE sent_at IS NULL");
    ASSERT_TRUE(unsent.Step());
    EXPECT_EQ(unsent.Int(0), 0);
}

// Yes and No of each question and state, counted from the votes themselves: "code state" to
// {yes, no}, and each question's own under "code".
std::map<std::string, std::pair<int64_t, int64_t>> CountedVotes(Database& db) {
    std::map<std::string, std::pair<int64_t, int64_t>> counted;
    Statement rows(db, "SELECT question_code, state, vote FROM votes WHERE confirmed = 1");
    while (rows.Step()) {
        bool yes = rows.Text(2) == "Yes";
        for (const std::string& key : {rows.Text(0) + " " + rows.Text(1), rows.Text(0)}) {
            (yes ? counted[key].first : counted[key].second) += 1;
        }
    }
    return counted;
}

// The Yes and No of a question in the status page's table of questions.
std::pair<int64_t, int64_t> StatusFigures(const std::string& page, const std::string& code) {
    size_t row = page.find("<tr><td>" + code + ": ");
    long long yes = -1, no = -1;
    size_t cells = row == std::string::npos ? row : page.find("</td><td>", row);
    if (cells != std::string::npos) {
        std::sscanf(page.c_str() + cells, "</td><td>%lld</td><td>%lld<", &yes, &no);
    }
    return {yes, no};
}

// Three servers taking votes at once on two questions from three states, folding the tallies'
// changes as they go.
class PostgresOnlyTallyLoadTest : public PostgresOnlySharedDatabaseTest {
  protected:
    void SetUp() override {
        PostgresOnlySharedDatabaseTest::SetUp();
        for (int k = 0; k < 3; ++k) {
            ServerOptions options = TestServerOptions(Location());
            options.tallyFold = std::chrono::milliseconds(20);
            options.tallyThreshold = 1;
            servers.push_back(std::make_unique<RunningServer>(options));
        }
    }
    // Clients × VotesEach votes spread over the servers; how many were answered "OK".
    int Load(const std::string& tag) {
        const std::vector<CampaignItem> items = DemoCampaign().items;
        std::atomic<int> acknowledged{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < Clients; ++c) {
            clients.emplace_back([&, c] {
                static constexpr const char* States[] = {"IL", "OH", "NV"};
                for (int v = 0; v < VotesEach; ++v) {
                    std::string voter = tag + "c" + std::to_string(c) + "v" + std::to_string(v);
                    Activist activist = SampleActivist((voter + "@t.org").c_str());
                    CopyText(activist.state, States[(c + v) % 3]);
                    bool checked[5] = {true, false, false, false, false};
                    std::string body =
                        ProgramVoteBody(items[v % 2], activist, (c * v) % 3 ? 1 : 0, checked);
                    std::string raw = PostProgramVote(servers[c % 3]->Port(), body);
                    acknowledged += ReplyWord(raw) == "OK";
                }
            });
        }
        for (std::thread& client : clients) {
            client.join();
        }
        return acknowledged;
    }
    // The tallies command, each server's status page and the tallies by state say what a count
    // of the stored votes says.
    void ExpectTalliesOfTheVotes(Database& db, const std::string& when) {
        SCOPED_TRACE(when);
        std::map<std::string, std::pair<int64_t, int64_t>> counted = CountedVotes(db);
        std::map<std::string, std::pair<int64_t, int64_t>> tallied;
        for (const QuestionTally& question : LoadTallies(db)) {
            for (const StateTally& state : question.states) {
                tallied[question.code + " " + state.state] = {state.yes, state.no};
            }
            if (question.yes + question.no > 0) {
                tallied[question.code] = {question.yes, question.no};
            }
        }
        EXPECT_EQ(tallied, counted);
        int status = -1;
        std::string printed =
            RunVoxserver({"tallies", "--db", Location(), "--threshold", "1"}, status);
        EXPECT_EQ(status, 0);
        for (const char* code : {"water26", "rail26"}) {
            char line[80];
            std::snprintf(line, sizeof line, "%-15s  Yes %6lld  No %6lld", code,
                          static_cast<long long>(counted[code].first),
                          static_cast<long long>(counted[code].second));
            EXPECT_NE(printed.find(line), std::string::npos) << line << " not in\n" << printed;
            for (const auto& server : servers) {
                std::optional<HttpResult> page = server->Client().Get("/status");
                ASSERT_TRUE(page);
                EXPECT_EQ(StatusFigures(page->body, code), counted[code]) << code;
            }
        }
    }
    // Waits (at most 20 s) until the servers have folded every change; the changes left.
    int64_t WaitForTheFolds(Database& db) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (CountRows(db, "tally_deltas") > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return CountRows(db, "tally_deltas");
    }

    static constexpr int Clients = 9, VotesEach = 40;
    std::vector<std::unique_ptr<RunningServer>> servers;
};

TEST_F(PostgresOnlyTallyLoadTest, TalliesAddUpToTheVotesFoldedOrNot) {
    ASSERT_EQ(Load("a"), Clients * VotesEach);
    auto db = OpenOrDie(Location());
    ASSERT_EQ(WaitForTheFolds(*db), 0);
    ExpectTalliesOfTheVotes(*db, "every change folded");
    // The servers' folds wait while the test holds their lock: the next load's changes stay
    // in tally_deltas, beside the tallies folded before.
    auto holder = OpenOrDie(Location());
    ASSERT_TRUE(holder->Exec("SELECT pg_advisory_lock(7386012)"));
    ASSERT_EQ(Load("b"), Clients * VotesEach);
    EXPECT_EQ(CountRows(*db, "votes"), 2 * Clients * VotesEach);
    EXPECT_GT(CountRows(*db, "tally_deltas"), 0);
    EXPECT_GT(CountRows(*db, "tallies"), 0);
    ExpectTalliesOfTheVotes(*db, "a load's changes waiting to be folded");
    ASSERT_TRUE(holder->Exec("SELECT pg_advisory_unlock(7386012)"));
    ASSERT_EQ(WaitForTheFolds(*db), 0);
    ExpectTalliesOfTheVotes(*db, "every change folded again");
}

} // namespace
} // namespace voxserver
