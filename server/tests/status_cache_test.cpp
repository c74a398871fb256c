/*
 * Checks how long a rendered status page is reused, and when a new vote or release shows on it.
 * The first tests drive RenderedPage alone, with invented points in time and a render that counts
 * its calls. The later ones publish a campaign in a temporary database, start a server on it, vote
 * over HTTP and compare the pages with the server's count of renders. Those run on the real clock:
 * an age of an hour keeps a page from falling due, and a short one is waited out with a sleep.
 */
#include <gtest/gtest.h>

#include <thread>

#include "campaign/campaign_store.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "web/rendered_page.h"

namespace voxserver {
namespace {

using std::chrono::milliseconds;

// A page whose render says how many times it was rendered.
struct CountedRender {
    int calls = 0;
    // The number in the text tells a page kept from one rendered again.
    std::string operator()() { return "page " + std::to_string(++calls); }
};

TEST(RenderedPageTest, KeepsTheBytesForItsAgeThenRendersAgain) {
    RenderedPage page(milliseconds(1000));
    CountedRender render;
    // Holds render by reference, so the count goes on in one object however often the callable is
    // passed.
    auto render_ = [&] { return render(); };
    RenderedPage::Clock::time_point t0{std::chrono::seconds(100)};
    auto first = page.Get(7, t0, render_);
    EXPECT_EQ(*first, "page 1");
    auto second = page.Get(7, t0 + milliseconds(999), render_);
    EXPECT_EQ(second, first) << "the same bytes, not a copy";
    EXPECT_EQ(page.Renders(), 1u);
    // A page exactly as old as its limit is already due.
    EXPECT_EQ(*page.Get(7, t0 + milliseconds(1000), render_), "page 2");
    // The age counts from the latest render: page 2 is 500 milliseconds old here, though the first
    // render was 1500 ago.
    EXPECT_EQ(*page.Get(7, t0 + milliseconds(1500), render_), "page 2");
    EXPECT_EQ(page.Renders(), 2u);
}

TEST(RenderedPageTest, AnotherCampaignRevisionRendersAtOnce) {
    RenderedPage page(milliseconds(1000));
    CountedRender render;
    auto render_ = [&] { return render(); };
    RenderedPage::Clock::time_point t0{std::chrono::seconds(100)};
    EXPECT_EQ(*page.Get(7, t0, render_), "page 1");
    // Page 1 is only 1 millisecond old, but it was made for revision 7. Waiting for its age would
    // show the old campaign for the rest of the second.
    EXPECT_EQ(*page.Get(8, t0 + milliseconds(1), render_), "page 2");
    EXPECT_EQ(*page.Get(8, t0 + milliseconds(2), render_), "page 2");
    EXPECT_EQ(page.Renders(), 2u);
}

// All three calls give the same time: with a limit of 0, even a page of age 0 is due.
TEST(RenderedPageTest, AgeZeroRendersEveryTime) {
    RenderedPage page(milliseconds(0));
    CountedRender render;
    auto render_ = [&] { return render(); };
    RenderedPage::Clock::time_point t0{std::chrono::seconds(100)};
    page.Get(1, t0, render_);
    page.Get(1, t0, render_);
    EXPECT_EQ(*page.Get(1, t0, render_), "page 3");
}

// Stands on the page once the vote of VoteOnce is counted. Its absence means that older tallies
// are shown.
constexpr char AllQuestionsOneYes[] = "All questions: 1 vote, Yes 1 (100%), No 0 (0%).";

// The campaign is published before any server starts, over a connection that closes when SetUp
// returns. Each test then calls Start with the limits it is about.
class StatusCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto db = OpenOrDie(DbPath());
        std::string error;
        ASSERT_TRUE(PublishCampaign(*db, DemoCampaign(), error)) << error;
    }
    // Every vote shown (threshold 1): these tests are about when the page changes.
    void Start(milliseconds maxAge, milliseconds tallyInterval = milliseconds(0)) {
        ServerOptions options = TestServerOptions(DbPath());
        options.statusMaxAge = maxAge;
        // With the default of 0 no tally is held back, so the page's age alone decides when a vote
        // shows.
        options.tallyInterval = tallyInterval;
        options.tallyThreshold = 1;
        server = std::make_unique<RunningServer>(options);
    }
    std::string DbPath() const { return folder.Db("voxserver"); }
    // Insists on the OK reply, so that a vote missing from a page afterwards is due to the cache
    // and not to a refused vote.
    void VoteOnce() {
        bool none[5] = {};
        auto reply = server->Client().Post(
            "/cgi-bin/action3.cgi",
            ProgramVoteBody(DemoCampaign().items[0], SampleActivist(), 1, none),
            "application/x-www-form-urlencoded");
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->body.substr(0, 2), "OK") << reply->body;
    }
    // A failed request is recorded as a failure here and gives an empty text, so the caller goes
    // on without reading a missing reply.
    std::string Page(const char* path) {
        auto page = server->Client().Get(path);
        EXPECT_TRUE(page);
        EXPECT_EQ(page ? page->status : 0, 200) << path;
        return page ? page->body : "";
    }

    TempFolder folder;
    // Declared after folder and so destroyed first: the server stops before the folder of its
    // database goes.
    std::unique_ptr<RunningServer> server;
};

TEST_F(StatusCacheTest, PollsWithinTheAgeShareOneRender) {
    Start(std::chrono::hours(1));
    std::string first = Page("/status");
    ASSERT_NE(first.find("<svg"), std::string::npos) << first;
    EXPECT_EQ(server->StatusRenders(), 1u);
    VoteOnce();
    EXPECT_EQ(Page("/status"), first) << "the same bytes until the page is due";
    EXPECT_EQ(server->StatusRenders(), 1u);
    // The chart is first asked for after the vote, so it shows the vote while the other page still
    // keeps its older bytes: each page has its own render and age.
    std::string chart = Page("/status.svg");
    EXPECT_NE(chart.find(">Yes 1 (100%)</text>"), std::string::npos) << chart;
    EXPECT_EQ(Page("/status.svg"), chart);
    EXPECT_EQ(server->StatusRenders(), 2u) << "one render of each page";
}

TEST_F(StatusCacheTest, ANewCampaignRevisionShowsAtOnce) {
    Start(std::chrono::hours(1));
    EXPECT_NE(Page("/status").find("No program release is published."), std::string::npos);
    {
        // Publishes over a connection of its own, not through the server, which has to notice the
        // new revision in the database. The hour-long age rules out that the page was merely due.
        auto db = OpenOrDie(DbPath());
        std::string error;
        ASSERT_TRUE(PublishVersion(*db, "1.10", "MZ program", "", error)) << error;
    }
    EXPECT_NE(Page("/status").find("The current release is 1.10 (10 bytes)."), std::string::npos);
    EXPECT_EQ(server->StatusRenders(), 2u);
}

// The bound the README states: a vote shows once the page is older than its age limit. The
// test waits the whole limit after the vote's reply, so it holds however slow the machine.
TEST_F(StatusCacheTest, AVoteShowsWithinTheAgeLimit) {
    const milliseconds maxAge(300);
    Start(maxAge);
    // Both pages are fetched before the vote, so that each has an older render to outlive.
    EXPECT_EQ(Page("/status").find(AllQuestionsOneYes), std::string::npos);
    EXPECT_EQ(Page("/status.svg").find(">Yes 1 (100%)</text>"), std::string::npos);
    VoteOnce();
    std::this_thread::sleep_for(maxAge);
    std::string page = Page("/status");
    EXPECT_NE(page.find(AllQuestionsOneYes), std::string::npos) << page;
    std::string chart = Page("/status.svg");
    EXPECT_NE(chart.find(">Yes 1 (100%)</text>"), std::string::npos) << chart;
}

// Pages rendered afresh for every request still show the tallies of the last reading until the
// interval is over: two readings a vote apart would tell that vote.
TEST_F(StatusCacheTest, TalliesMoveOnlyAtTheirInterval) {
    const milliseconds interval(400);
    Start(milliseconds(0), interval);
    EXPECT_EQ(Page("/status").find(AllQuestionsOneYes), std::string::npos);
    auto read = std::chrono::steady_clock::now();
    VoteOnce();
    std::string page = Page("/status");
    std::string chart = Page("/status.svg");
    // On a slow machine the interval may be over before both pages arrive, and the vote may then
    // rightly show. Its absence is checked only if they came in time.
    if (std::chrono::steady_clock::now() - read < interval) {
        EXPECT_EQ(page.find(AllQuestionsOneYes), std::string::npos) << page;
        EXPECT_EQ(chart.find(">Yes 1 (100%)</text>"), std::string::npos) << chart;
    }
    EXPECT_GE(server->StatusRenders(), 2u) << "the pages themselves were rendered again";
    // A whole interval after the earlier reading, so the next request reads the tallies anew.
    std::this_thread::sleep_for(interval);
    EXPECT_NE(Page("/status").find(AllQuestionsOneYes), std::string::npos);
    EXPECT_NE(Page("/status.svg").find(">Yes 1 (100%)</text>"), std::string::npos);
}

} // namespace
} // namespace voxserver
