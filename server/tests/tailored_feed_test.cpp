// Each voter's own offices over HTTP: the feed tailored to the request's state and ZIP code, and
// a vote forwarded only to the offices that voter's address gives.
#include <gtest/gtest.h>

#include <cstdio>

#include "campaign/campaign_store.h"
#include "campaign/office_import.h"
#include "model/action_slots.h"
#include "test_server.h"
#include "votes/published_tallies.h"
#include "text/web_text.h"
#include "vote_fixture.h"
#include "votes/district_tallies.h"
#include "votes/vote_store.h"
#include "web/status_page.h"
#include "wire/feed_format.h"
#include "wire/requests.h"

namespace voxserver {
namespace {

constexpr char HostPort[] = "127.0.0.1:18080";
constexpr size_t Broadband = 3; // the demo's action with roles, fourth in the feed

std::string Body(const std::string& raw) {
    std::vector<char> buffer(raw.begin(), raw.end());
    buffer.push_back('\0');
    return raw.substr(
        static_cast<size_t>(FindHttpBody(buffer.data(), static_cast<int32_t>(raw.size()))));
}

std::vector<ActionSlot> DecodeSlots(const std::string& body) {
    FeedReader reader(reinterpret_cast<const unsigned char*>(body.data()), body.size());
    FeedHeader header = reader.ReadHeader();
    std::vector<ActionSlot> slots;
    for (uint32_t i = 0; i < FeedSlotsToRead(header.ActionCount); ++i) {
        ActionSlot slot{};
        uint8_t checks[RecipientTotal] = {};
        reader.ReadSlot(slot, checks);
        slots.push_back(slot);
    }
    return slots;
}

std::vector<std::string> EntriesOf(const ActionSlot& slot) {
    std::vector<std::string> entries;
    for (const auto& entry : slot.Recipients) {
        if (entry[0] != '0') {
            entries.emplace_back(entry);
        }
    }
    return entries;
}

void ImportDemoDirectory(Database& db) {
    std::vector<Office> offices;
    std::vector<ZipDistrict> rows;
    std::string error;
    ASSERT_TRUE(
        ParseOffices(ReadText(VOX_DEMO_DIR "/offices.csv"), "offices.csv", offices, error) &&
        ImportOffices(db, offices, error))
        << error;
    ASSERT_TRUE(
        ParseCrosswalk(ReadText(VOX_DEMO_DIR "/districts.csv"), "districts.csv", rows, error) &&
        ImportCrosswalk(db, rows, error))
        << error;
}

class TailoredFeed : public ::testing::Test {
  protected:
    void SetUp() override {
        auto db = OpenOrDie(DbPath());
        std::string error;
        ASSERT_TRUE(PublishCampaign(*db, DemoCampaign(), error)) << error;
        ImportDemoDirectory(*db);
        log = std::fopen(folder.File("server.log").c_str(), "w");
        server = std::make_unique<RunningServer>(DbPath(), log);
    }
    void TearDown() override {
        server.reset();
        std::fclose(log);
    }
    std::string DbPath() const { return folder.Db("voxserver"); }

    std::vector<ActionSlot> Feed(const char* state, const char* zip5) {
        FeedRequestFields fields{"a@example.org", "1.09", "01DA2B3C4D5E6F70", state, zip5, 0, ""};
        char request[RequestBufferSize];
        size_t length = FormatFeedRequest(request, sizeof request, fields, HostPort);
        return DecodeSlots(Body(RawExchange(server->Port(), std::string(request, length))));
    }
    // The vote the program posts for the action as its feed showed it, with these boxes checked
    // and extra fields appended (as a forged body would carry them).
    std::string VoteBody(const ActionSlot& slot, const Activist& activist, const bool (&checked)[5],
                         const std::string& extra = "") {
        CampaignItem shown;
        shown.name = slot.QuestionCode;
        for (const std::string& text : EntriesOf(slot)) {
            RecipientEntry entry;
            std::string error;
            EXPECT_TRUE(ParseRecipientEntry(text, entry, error)) << error;
            shown.recipients.push_back(entry);
        }
        return ProgramVoteBody(shown, activist, 1, checked) + extra;
    }
    std::string Post(const std::string& body) {
        std::string request(VotePostCapacity(body.size(), HostPort), '\0');
        size_t length =
            BuildVotePost(request.data(), request.size(), body.data(), body.size(), HostPort);
        request.resize(length);
        return Body(RawExchange(server->Port(), request));
    }
    std::vector<std::string> Column(const char* sql) {
        auto db = OpenOrDie(DbPath());
        std::vector<std::string> values;
        Statement rows(*db, sql);
        while (rows.Step()) {
            values.push_back(rows.Text(0));
        }
        return values;
    }

    TempFolder folder;
    FILE* log = nullptr;
    std::unique_ptr<RunningServer> server;
};

TEST_F(TailoredFeed, EachVoterGetsTheirOwnOfficesOnTheSameAction) {
    std::vector<ActionSlot> dana = Feed("IL", "62704"); // a ZIP code in two House districts
    ASSERT_GT(dana.size(), Broadband);
    EXPECT_STREQ(dana[Broadband].QuestionCode, "broadband26");
    EXPECT_EQ(
        EntriesOf(dana[Broadband]),
        (std::vector<std::string>{"Sen. Ruth Calloway~il-sen-a~1", "Sen. Omar Brandt~il-sen-b~1",
                                  "Rep. Keith Varga~il-13~1", "Rep. Mei Tanaka~il-18~1",
                                  "State Sen. Dolores Pike~il-ss48~0"}));
    std::vector<ActionSlot> ohio = Feed("OH", "45402");
    ASSERT_GT(ohio.size(), Broadband);
    EXPECT_EQ(EntriesOf(ohio[Broadband]),
              (std::vector<std::string>{"Sen. Grant Holloway~oh-sen-a~1",
                                        "Sen. Priya Nair~oh-sen-b~1", "Rep. Samuel Ortega~oh-10~1",
                                        "State Sen. Carla Benning~oh-ss6~0"}));
    std::vector<ActionSlot> oneDistrict = Feed("IL", "62701");
    EXPECT_EQ(EntriesOf(oneDistrict[Broadband]),
              (std::vector<std::string>{"Sen. Ruth Calloway~il-sen-a~1",
                                        "Sen. Omar Brandt~il-sen-b~1", "Rep. Keith Varga~il-13~1",
                                        "State Sen. Dolores Pike~il-ss48~0"}));
    // Fixed recipients are the same for everyone.
    EXPECT_EQ(EntriesOf(dana[0]), EntriesOf(ohio[0]));
    EXPECT_EQ(EntriesOf(dana[0]).front(), "Senator Jane Roe~sen1~1");

    // ZIP code missing, unknown or of another state: the senators of the voter's state alone;
    // no state or one without offices: no office is named.
    const std::vector<std::string> illinoisSenators = {"Sen. Ruth Calloway~il-sen-a~1",
                                                       "Sen. Omar Brandt~il-sen-b~1"};
    const struct {
        const char* state;
        const char* zip;
        std::vector<std::string> expected;
    } cases[] = {
        {"IL", "99999", illinoisSenators},
        {"IL", "", illinoisSenators},
        {"OH", "62704", {"Sen. Grant Holloway~oh-sen-a~1", "Sen. Priya Nair~oh-sen-b~1"}},
        {"", "62704", {}},
        {"TX", "75001", {}},
    };
    for (const auto& c : cases) {
        std::vector<ActionSlot> slots = Feed(c.state, c.zip);
        ASSERT_GT(slots.size(), Broadband) << c.state << c.zip;
        EXPECT_STREQ(slots[Broadband].QuestionCode, "broadband26");
        EXPECT_EQ(EntriesOf(slots[Broadband]), c.expected) << c.state << " " << c.zip;
        EXPECT_EQ(EntriesOf(slots[0]), EntriesOf(dana[0]));
    }
}

TEST_F(TailoredFeed, AVoterWhoseZipTheCrosswalkLacksReachesTheSenators) {
    Activist unlisted = SampleActivist("cy@example.org");
    CopyText(unlisted.state, "IL");
    CopyText(unlisted.zip5, "62999");
    std::vector<ActionSlot> slots = Feed("IL", "62999");
    ASSERT_GT(slots.size(), Broadband);
    // Both senators chosen, and a member of the House forged in: only the senators are written.
    bool checked[5] = {true, true, false, false, false};
    std::string reply = Post(VoteBody(slots[Broadband], unlisted, checked, "&il-13=checked"));
    EXPECT_EQ(reply.rfind("OK\r\n", 0), 0u) << reply;
    EXPECT_EQ(Column("SELECT code FROM vote_recipients ORDER BY slot"),
              (std::vector<std::string>{"il-sen-a", "il-sen-b"}));
    EXPECT_EQ(
        Column("SELECT recipient_address FROM outbox ORDER BY recipient_address"),
        (std::vector<std::string>{"omar.brandt@senate.example", "ruth.calloway@senate.example"}));
}

TEST_F(TailoredFeed, VoteGoesOnlyToTheVotersOwnOfficesAndWebFormsAreExported) {
    Activist ohio = SampleActivist("ann@example.org");
    CopyText(ohio.state, "OH");
    CopyText(ohio.zip5, "45402");
    CopyText(ohio.city, "Dayton");
    std::vector<ActionSlot> slots = Feed("OH", "45402");
    ASSERT_GT(slots.size(), Broadband);
    // Her first senator and her state senator (web form only); an Illinois senator forged in.
    bool checked[5] = {true, false, false, true, false};
    std::string reply = Post(VoteBody(slots[Broadband], ohio, checked, "&il-sen-a=checked"));
    EXPECT_EQ(reply.rfind("OK\r\n", 0), 0u) << reply;
    EXPECT_EQ(Column("SELECT code FROM vote_recipients ORDER BY slot"),
              (std::vector<std::string>{"oh-sen-a", "oh-ss6"}));
    EXPECT_EQ(Column("SELECT recipient_address FROM outbox ORDER BY id"),
              std::vector<std::string>{"grant.holloway@senate.example"});
    EXPECT_EQ(Column("SELECT web_form FROM web_form_messages ORDER BY id"),
              std::vector<std::string>{"https://benning.ohiosenate.example/contact"});

    // The same body from an Illinois address (62704) names none of her Ohio offices.
    Activist moved = SampleActivist("bo@example.org");
    CopyText(moved.zip5, "62704");
    reply = Post(VoteBody(slots[Broadband], moved, checked));
    EXPECT_EQ(reply.rfind("OK\r\n", 0), 0u) << reply;
    EXPECT_EQ(Column("SELECT COUNT(*) FROM outbox"), std::vector<std::string>{"1"});

    // Two votes in five districts, under the threshold even together: no count of them shows.
    auto status = server->Client().Get("/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->body.find("<h2>Votes by district</h2>"), std::string::npos);
    EXPECT_NE(status->body.find("</td><td colspan=\"4\">fewer than 10 votes</td>"),
              std::string::npos)
        << status->body;
    EXPECT_EQ(status->body.find("districts</td>"), std::string::npos) << status->body;

    // The log, written when the server stops, names the dropped code and no contact details.
    server->Stop();
    std::fflush(log);
    std::string logged = ReadText(folder.File("server.log"));
    EXPECT_NE(logged.find("vote on broadband26: dropped il-sen-a"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("ann@example.org"), std::string::npos) << "no contact details";
}

// The action's page, opened from the program with the voter's details, offers the same boxes.
TEST_F(TailoredFeed, ActionPageOffersTheVotersOwnOffices) {
    auto page = server->Client().Get(
        "/cgi-bin/forward.cgi?qnum=broadband26&state=OH&zip5=45402&email=ann%40example.org");
    ASSERT_TRUE(page);
    for (const char* box : {"name=\"oh-sen-a\" value=\"checked\" checked> Sen. Grant Holloway",
                            "name=\"oh-10\" value=\"checked\" checked> Rep. Samuel Ortega",
                            "name=\"xsub1\" value=\"oh-ss6\"> State Sen. Carla Benning"}) {
        EXPECT_NE(page->body.find(box), std::string::npos) << box << "\n" << page->body;
    }
    EXPECT_EQ(page->body.find("il-sen-a"), std::string::npos);
    // Without a ZIP code: the senators of the state, no member of the House.
    auto noZip = server->Client().Get("/cgi-bin/forward.cgi?qnum=broadband26&state=OH");
    ASSERT_TRUE(noZip);
    EXPECT_NE(noZip->body.find("name=\"oh-sen-b\" value=\"checked\" checked> Sen. Priya Nair"),
              std::string::npos)
        << noZip->body;
    EXPECT_EQ(noZip->body.find("oh-10"), std::string::npos) << noZip->body;
    auto unknown = server->Client().Get("/cgi-bin/forward.cgi?qnum=broadband26&state=TX");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->body.find("type=\"checkbox\""), std::string::npos) << unknown->body;
    EXPECT_EQ(unknown->body.find("{senate}"), std::string::npos);
}

TEST(DistrictTallies, CountEachDistrictOfTheZipAndGroupSmallOnesAsOther) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("v"));
    std::string error;
    ASSERT_TRUE(PublishCampaign(*db, DemoCampaign(), error)) << error;
    ImportDemoDirectory(*db);
    Campaign campaign;
    ASSERT_TRUE(LoadCampaign(*db, campaign, error)) << error;
    const PublishedItem& water = campaign.items[0];
    auto vote = [&](int n, const char* state, const char* zip, const char* choice) {
        VoteSubmission submission =
            SampleSubmission((std::string("v") + std::to_string(n) + "@example.org").c_str());
        submission.state = state;
        submission.zip5 = zip;
        submission.vote = choice;
        ASSERT_EQ(StoreVote(*db, campaign, water, submission, error), StoreOutcome::Stored);
    };
    int n = 0;
    for (int i = 0; i < 7; ++i) {
        vote(n++, "IL", "62704", "Yes");
    }
    for (int i = 0; i < 3; ++i) {
        vote(n++, "IL", "62701", "No");
    }
    vote(n++, "IL", "62707", "No");
    vote(n++, "OH", "45402", "Yes");
    vote(n++, "TX", "75001", "Yes"); // not in the crosswalk: no district

    // Every district of each ZIP code counts its votes: 62704's seven Yes in 13, 18 and S48.
    std::vector<QuestionDistricts> all = LoadPublishedTallies(*db, 1).districts;
    ASSERT_EQ(all.size(), 1u);
    std::vector<std::string> rows;
    for (const DistrictTally& tally : all[0].districts) {
        rows.push_back(tally.state + " " + tally.district + " " + std::to_string(tally.yes) + "/" +
                       std::to_string(tally.no) + " " + tally.offices);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "IL 13 7/3 Rep. Keith Varga", "IL 18 7/1 Rep. Mei Tanaka",
                        "IL S48 7/3 State Sen. Dolores Pike", "IL S50 0/1 State Sen. Victor Lund",
                        "OH 10 1/0 Rep. Samuel Ortega", "OH S6 1/0 State Sen. Carla Benning"}));
    EXPECT_EQ(all[0].otherDistricts, 0);

    // From ten votes on, IL 13 and S48 (ten each) would leave 62707's No alone beside the total
    // (13 - IL 13 - the Ohio and Texas votes): every district is held back, all thirteen votes
    // are other.
    std::vector<QuestionDistricts> tallies = LoadPublishedTallies(*db, 10).districts;
    ASSERT_EQ(tallies.size(), 1u);
    const QuestionDistricts& question = tallies[0];
    EXPECT_EQ(question.code, "water26");
    EXPECT_TRUE(question.districts.empty());
    EXPECT_EQ(question.otherDistricts, 6);
    EXPECT_EQ(question.other.yes, 9);
    EXPECT_EQ(question.other.no, 4);
    std::string table = DistrictTallyTable(all);
    EXPECT_NE(table.find("<td>IL 13</td><td>Rep. Keith Varga</td><td>7</td><td>3</td>"),
              std::string::npos)
        << table;
    table = DistrictTallyTable(tallies);
    EXPECT_NE(table.find("<td>other</td><td>6 districts</td><td>9</td><td>4</td>"),
              std::string::npos)
        << table;
}

} // namespace
} // namespace voxserver
