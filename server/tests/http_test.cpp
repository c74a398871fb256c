/*
 * Drives a running server over loopback sockets and checks what comes back and what ends up in the
 * database. Requests are mostly built with the same formatting and parsing functions the program
 * uses, so a change to the wire format shows up as a mismatch between the two sides. The fixture
 * publishes the demo campaign, starts a server on that database and hands each test helpers for a
 * feed request or a vote; a raw answer is split into status and body, and a feed body is decoded
 * into slots. Tests also open their own connection to the server's database, to publish or
 * withdraw items while it runs and to count stored rows. The tests outside the fixture start their
 * own servers to check the log, the idle limit and how ports are taken and released.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "campaign/campaign_store.h"
#include "campaign/feed_builder.h"
#include "model/action_slots.h"
#include "test_server.h"
#include "text/web_text.h"
#include "vote_fixture.h"
#include "votes/vote_intake.h"
#include "web/http_front.h"
#include "wire/base64.h"
#include "wire/feed_format.h"
#include "wire/requests.h"

namespace voxserver {
namespace {

// Given to the request builders only. The connection itself goes to server->Port(), so the two
// port numbers need not agree.
constexpr char HostPort[] = "127.0.0.1:18080";

// The raw text is kept beside the body because the size limits and the count of header blocks
// apply to the whole answer, headers included.
struct Response {
    std::string status; // the status code text
    std::string raw;
    std::string body;
};

// Splits a response as the program does.
Response Split(const std::string& raw) {
    Response response;
    response.raw = raw;
    // The status and body parsers work on a character buffer, so the answer is copied and ended
    // with a NUL.
    std::vector<char> buffer(raw.begin(), raw.end());
    buffer.push_back('\0');
    char token[16];
    ExtractStatusToken(buffer.data(), token, sizeof token);
    response.status = token;
    // The length passed is raw.size(), which leaves out the NUL added above.
    int32_t header = FindHttpBody(buffer.data(), static_cast<int32_t>(raw.size()));
    // The value found is the offset of the body within raw. An offset equal to raw.size() gives an
    // empty body; one beyond it would make substr throw.
    response.body = raw.substr(static_cast<size_t>(header));
    return response;
}

// slots and checks run in parallel: checks[i] holds the recipient marks of slots[i]. Both have as
// many entries as FeedSlotsToRead returns for the header's ActionCount.
struct DecodedFeed {
    FeedHeader header{};
    std::vector<ActionSlot> slots;
    std::vector<std::array<uint8_t, RecipientTotal>> checks;
};

DecodedFeed Decode(const std::string& body) {
    DecodedFeed feed;
    FeedReader again(reinterpret_cast<const unsigned char*>(body.data()), body.size());
    // The reader moves forward through the body, so the header has to come first. Its ActionCount
    // also decides how many slots are read after it.
    feed.header = again.ReadHeader();
    for (uint32_t i = 0; i < FeedSlotsToRead(feed.header.ActionCount); ++i) {
        // Slot and marks start zeroed on every pass, so nothing from the slot before can show up
        // in this one.
        ActionSlot slot{};
        uint8_t checks[RecipientTotal] = {};
        again.ReadSlot(slot, checks);
        feed.slots.push_back(slot);
        // The marks are listed one by one, so the list goes with a RecipientTotal of five. A
        // larger total would still compile and leave the added entries zero.
        feed.checks.push_back({checks[0], checks[1], checks[2], checks[3], checks[4]});
    }
    return feed;
}

// gtest builds a new fixture for each test, so every test has its own folder, database and server,
// and no votes or installations carry over.
class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The campaign is stored before the server starts. If that fails, the assertion leaves
        // SetUp with the server pointer still null, and gtest then skips the test body that would
        // use it.
        ASSERT_TRUE(PublishDemoCampaign(DbPath()));
        server = std::make_unique<RunningServer>(DbPath());
    }
    // The one location shared by the server, the connections a test opens itself and a server
    // restarted within the test.
    std::string DbPath() const { return folder.Db("voxserver"); }

    // Sends one feed request as the installation named by serial. The call changes state: the
    // server remembers which serial has been alerted, so repeating it with the same serial can
    // give a different AlertFlag.
    Response Feed(const char* serial, const char* version = "1.09") {
        FeedRequestFields fields{
            "jane.doe@example.org", version, "01DA2B3C4D5E6F70", "IL", "62701", 0, serial};
        char request[RequestBufferSize];
        size_t length = FormatFeedRequest(request, sizeof request, fields, HostPort);
        EXPECT_GT(length, 0u);
        // Only the formatted length is sent; the rest of the fixed buffer is uninitialized.
        return Split(RawExchange(server->Port(), std::string(request, length)));
    }
    // Wraps an encoded vote body in the program's POST request and sends it. The request's length
    // is worked out from the body given, so a test may edit the body beforehand.
    Response Vote(const std::string& body) {
        std::string request(VotePostCapacity(body.size(), HostPort), '\0');
        size_t length =
            BuildVotePost(request.data(), request.size(), body.data(), body.size(), HostPort);
        EXPECT_GT(length, 0u);
        // The string was sized to the capacity and filled with NUL bytes. Without this cut, spare
        // ones would be sent after the body.
        request.resize(length);
        return Split(RawExchange(server->Port(), request));
    }
    // Taken from the demo campaign in code rather than from the database, so a ballot for this
    // action can still be built after the action has been withdrawn.
    CampaignItem Water() { return DemoCampaign().items[0]; }
    // Counts through a new connection of its own, so it sees what the server has committed and not
    // what it merely holds in memory.
    int64_t Votes() {
        auto db = OpenOrDie(DbPath());
        return CountRows(*db, "votes");
    }

    // Declared before server so that it is destroyed after it: the server is gone before the
    // folder holding its database is.
    TempFolder folder;
    std::unique_ptr<RunningServer> server;
};

TEST_F(ServerTest, FeedAnswersTheProgramsRequest) {
    Response response = Feed("1A2B3C4D");
    EXPECT_EQ(response.status, "200");
    EXPECT_LT(response.raw.size(), 5000u) << "the program's response buffer";
    ASSERT_FALSE(response.body.empty());
    EXPECT_EQ(response.body[0], 'D');
    DecodedFeed feed = Decode(response.body);
    EXPECT_EQ(feed.header.AlertFlag, 1u);
    // No release has been published in this test, so there is no update to announce.
    EXPECT_EQ(feed.header.UpdateSize, 0u);
    // An assertion rather than an expectation, because the lines below index six slots.
    ASSERT_EQ(feed.header.ActionCount, 6u);
    // The five newest actions keep their own codes, while the message in the last slot carries the
    // fixed code "message" and is recognized by its title.
    const char* codes[] = {"water26",     "rail26",     "library26",
                           "broadband26", "wetlands26", "message"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(feed.slots[i].QuestionCode, codes[i]);
    }
    const ActionSlot& water = feed.slots[0];
    EXPECT_STREQ(water.Title, "Renew the Clean Water Act funding for small towns");
    // An entry is name, id and starting mark joined by tildes. The mark is also what the reader
    // returns in checks: this entry ends in ~1 and checks[0][0] is 1, while the newspaper's ends
    // in ~0 and checks[0][3] is 0.
    EXPECT_STREQ(water.Recipients[0], "Senator Jane Roe~sen1~1");
    EXPECT_STREQ(water.Recipients[3], "The Daily Ledger (letters)~paper1~0");
    EXPECT_STREQ(water.Recipients[4], "0") << "an unused entry gets no box";
    EXPECT_EQ(feed.checks[0][0], 1);
    EXPECT_EQ(feed.checks[0][3], 0);
    EXPECT_STREQ(water.Link, "http://narvel.example/actions/water26");
    EXPECT_STREQ(feed.slots[5].Title, "Welcome to this season's campaign");
}

TEST_F(ServerTest, AlertsOncePerInstallationForTheNewestAction) {
    // The order of these calls is the test. Serial 00000001 is alerted, then not alerted again for
    // the same newest action, while 00000002 still gets an alert of its own.
    EXPECT_EQ(Decode(Feed("00000001").body).header.AlertFlag, 1u);
    EXPECT_EQ(Decode(Feed("00000001").body).header.AlertFlag, 0u);
    EXPECT_EQ(Decode(Feed("00000002").body).header.AlertFlag, 1u);
    {
        // Publishes through a second connection while the server runs. The next feed must carry
        // the new action without a restart.
        auto db = OpenOrDie(DbPath());
        CampaignFile file;
        std::string error;
        ASSERT_TRUE(ParseCampaignFile("[action new26]\ntitle = A new question\n", file, error));
        ASSERT_TRUE(PublishCampaign(*db, file, error)) << error;
    }
    DecodedFeed feed = Decode(Feed("00000001").body);
    // The new action goes ahead of the demo items, and being newer than what this serial was last
    // sent, it raises the alert once more and then stays quiet.
    EXPECT_STREQ(feed.slots[0].QuestionCode, "new26");
    EXPECT_EQ(feed.header.AlertFlag, 1u);
    EXPECT_EQ(Decode(Feed("00000001").body).header.AlertFlag, 0u);
    EXPECT_EQ(Decode(Feed("").body).header.AlertFlag, 0u) << "no serial, nothing to track";
}

TEST_F(ServerTest, OffersAndServesANewerRelease) {
    // The program is 2 + 3000 = 3002 bytes. Since 7 has no factor in common with 256, the loop
    // runs through every byte value, zero included, so a transfer that cuts at a NUL or alters
    // high bytes would fail below.
    std::string program = "MZ";
    for (int i = 0; i < 3000; ++i) {
        program += static_cast<char>(i * 7);
    }
    {
        auto db = OpenOrDie(DbPath());
        std::string error;
        ASSERT_TRUE(PublishVersion(*db, "1.10", program, "", error)) << error;
    }
    // 1.09 is older than 1.10, so the upgrade takes slot 0 and moves the others down by one.
    // ActionCount stays at six, which means the last item drops out of this feed.
    DecodedFeed older = Decode(Feed("00000001", "1.09").body);
    ASSERT_GE(older.slots.size(), 1u);
    EXPECT_STREQ(older.slots[0].QuestionCode, "upgrade");
    EXPECT_STREQ(older.slots[1].QuestionCode, "water26");
    EXPECT_EQ(older.header.ActionCount, 6u);
    // A program already at the released version gets the ordinary feed, with no upgrade slot.
    DecodedFeed current = Decode(Feed("00000001", "1.10").body);
    EXPECT_STREQ(current.slots[0].QuestionCode, "water26");

    char request[RequestBufferSize];
    size_t length = FormatUpdateRequest(request, sizeof request, HostPort);
    Response update = Split(RawExchange(server->Port(), std::string(request, length)));
    EXPECT_EQ(update.status, "200");
    // The size announced in the feed has to exceed the whole answer, headers and line breaks
    // included, not just the program's 3002 bytes.
    EXPECT_LT(update.raw.size(), older.header.UpdateSize) << "UpdateSize holds the response";
    size_t firstBreak = update.body.find("\r\n");
    // The base64 text is broken into lines of 76 characters, each carrying 57 bytes.
    EXPECT_EQ(firstBreak, 76u);
    // Line breaks are removed in place, so this works on a copy and leaves the response as
    // received.
    std::string text = update.body;
    size_t textLength = RemoveLineBreaks(text.data(), text.size());
    // Base64 turns four characters into three bytes, so a buffer as long as the text is more than
    // enough.
    std::vector<unsigned char> decoded(textLength);
    int64_t count = DecodeBase64(text.c_str(), decoded.data(), decoded.size());
    // The decoded data is a four-byte length followed by the program: at least 4 + 3002 = 3006
    // bytes here.
    ASSERT_GE(count, static_cast<int64_t>(program.size() + 4));
    // The length is stored low byte first. The top byte is widened to unsigned before the shift,
    // because as a plain int a value of 128 or more would run into the sign bit.
    uint32_t announced =
        decoded[0] | decoded[1] << 8 | decoded[2] << 16 | static_cast<uint32_t>(decoded[3]) << 24;
    EXPECT_EQ(announced, program.size());
    // The program is cut out by the announced length, so anything decoded beyond it is not
    // compared.
    EXPECT_EQ(std::string(decoded.begin() + 4, decoded.begin() + 4 + announced), program);
}

// The release is offered to a program whose version is older by its numbers.
TEST_F(ServerTest, OffersTheReleaseByTheNumbersOfTheVersions) {
    {
        auto db = OpenOrDie(DbPath());
        std::string error;
        ASSERT_TRUE(PublishVersion(*db, "10.0", "MZ program ten", "", error)) << error;
    }
    // Each part is compared as a number. As text "9.9" would sort after "10.0", yet 9 is less than
    // 10, so it is offered the release. "10.00" equals 10.0 because its second part is also zero,
    // and "10.0.1" is newer because of its extra part.
    const struct {
        const char* program;
        bool offered;
    } cases[] = {
        {"9.9", true},    {"1.09", true},    {"9.10", true}, {"10.0", false},
        {"10.00", false}, {"10.0.1", false}, {"11", false},  {"100.0", false},
    };
    for (const auto& c : cases) {
        DecodedFeed feed = Decode(Feed("00000001", c.program).body);
        ASSERT_GE(feed.slots.size(), 1u) << c.program;
        EXPECT_EQ(std::string(feed.slots[0].QuestionCode) == "upgrade", c.offered) << c.program;
    }
}

TEST_F(ServerTest, AWithdrawnReleaseIsNeitherOfferedNorServed) {
    {
        auto db = OpenOrDie(DbPath());
        std::string error;
        // Two releases are stored and the newer one withdrawn, which makes 1.10 the current
        // release again.
        ASSERT_TRUE(PublishVersion(*db, "1.10", "MZ program ten", "", error)) << error;
        ASSERT_TRUE(PublishVersion(*db, "1.11", "MZ program eleven", "", error)) << error;
        ASSERT_TRUE(WithdrawRelease(*db, "1.11", error)) << error;
    }
    // The release before takes its place: offered to older programs, served as the update.
    DecodedFeed older = Decode(Feed("00000001", "1.09").body);
    EXPECT_STREQ(older.slots[0].QuestionCode, "upgrade");
    EXPECT_STREQ(older.slots[0].Title, "Voxtally 1.10 is ready for you");
    // A program at 1.10 already has the release that took over, so it is offered nothing.
    EXPECT_STREQ(Decode(Feed("00000001", "1.10").body).slots[0].QuestionCode, "water26");
    auto update = server->Client().Get("/cgi-bin/voxnew.cgi");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->status, 200);
    {
        auto db = OpenOrDie(DbPath());
        std::string error;
        // With the last release withdrawn too, older programs get the plain feed and the download
        // answers 404. The same server runs throughout, so each withdrawal must take effect
        // without a restart.
        ASSERT_TRUE(WithdrawRelease(*db, "1.10", error)) << error;
    }
    EXPECT_STREQ(Decode(Feed("00000001", "1.09").body).slots[0].QuestionCode, "water26");
    update = server->Client().Get("/cgi-bin/voxnew.cgi");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->status, 404);
}

TEST_F(ServerTest, UpdateIs404WithoutARelease) {
    auto result = server->Client().Get("/cgi-bin/voxnew.cgi");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
}

// Votes Yes and then No as the same person on the same question. The second vote must be
// acknowledged as already cast without altering the row or producing more mail.
TEST_F(ServerTest, VoteFromTheProgramIsStoredOnce) {
    Activist activist = SampleActivist();
    // Positions 0 and 2 are the two recipients named in the confirmation, Senator Jane Roe and
    // Rep. Ana Ortiz, and they account for the two outbox rows at the end.
    bool checked[5] = {true, false, true, false, false};
    std::string body = ProgramVoteBody(Water(), activist, 1, checked);
    Response first = Vote(body);
    EXPECT_EQ(first.status, "200");
    EXPECT_LT(first.raw.size(), 5000u);
    // rfind with position 0 can only match at the very start, so this asks whether the body begins
    // with that line.
    EXPECT_EQ(first.body.rfind("OK\r\n", 0), 0u) << first.body;
    EXPECT_NE(first.body.find("Senator Jane Roe and Rep. Ana Ortiz"), std::string::npos);

    Response second = Vote(ProgramVoteBody(Water(), activist, 0, checked));
    EXPECT_EQ(second.status, "200");
    EXPECT_EQ(second.body.rfind("VOTED\r\n", 0), 0u) << second.body;
    EXPECT_NE(second.body.find("already voted"), std::string::npos);

    auto db = OpenOrDie(DbPath());
    EXPECT_EQ(CountRows(*db, "votes"), 1);
    Statement vote(*db, "SELECT vote, email, apt FROM votes");
    ASSERT_TRUE(vote.Step());
    EXPECT_EQ(vote.Text(0), "Yes") << "the first vote stands";
    EXPECT_EQ(vote.Text(1), "jane.doe@example.org");
    EXPECT_EQ(vote.Text(2), "Apt. 4/B");
    // One row for each checked recipient of the first vote; the repeated vote adds none.
    EXPECT_EQ(CountRows(*db, "outbox"), 2);
}

TEST_F(ServerTest, MalformedVoteIs400AndStoresNothing) {
    TestClient client = server->Client();
    // In turn: a malformed address with nothing else, an empty body, a vote without a voter, and a
    // percent escape that is not hexadecimal.
    for (const char* body : {"email=bad", "", "qnum=water26&vote=Yes", "a=%zz"}) {
        auto result =
            client.Post("/cgi-bin/action3.cgi", body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << body;
    }
    Activist activist = SampleActivist();
    bool none[5] = {};
    std::string body = ProgramVoteBody(Water(), activist, 1, none);
    // This ballot is complete apart from naming a question that does not exist. 12 is the length
    // of "qnum=water26"; the replacement is one character shorter, which does no harm because the
    // request's length is computed afterwards.
    body.replace(body.find("qnum=water26"), 12, "qnum=nosuch");
    EXPECT_EQ(Vote(body).status, "400");
    EXPECT_EQ(Votes(), 0);
}

TEST_F(ServerTest, OversizedVoteIs413) {
    // With the nine characters of "comments=" the body comes to VoteBodyMax + 19 bytes, so it is
    // over the limit by its length alone.
    std::string body = "comments=" + std::string(VoteBodyMax + 10, 'x');
    auto result =
        server->Client().Post("/cgi-bin/action3.cgi", body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 413);
    EXPECT_EQ(Votes(), 0);
}

// Where a request's body ends must be clear: a message that one reader splits where another does
// not is refused at once, never served or waited on; every answer carries one header block.
TEST_F(ServerTest, AmbiguousFramingIsRefusedAndTheConnectionClosed) {
    // The requests are written out by hand and sent byte for byte, since the builders used
    // elsewhere would not produce such framing.
    struct Case {
        const char* name;
        const char* head; // the request up to its body
        const char* body;
        const char* status;
    };
    // Contradictory lengths, or a length together with chunked, get 400; a transfer coding other
    // than a single chunked gets 501. In the first case a reader trusting the 3 would take "abc"
    // as the body and "de" as the start of another request, while one trusting the 5 would see a
    // single message.
    const Case cases[] = {
        {"two lengths that differ",
         "POST /main_index.php HTTP/1.1\r\nHost: x\r\nContent-Length: 3"
         "\r\nContent-Length: 5\r\n\r\n",
         "abcde", "400"},
        {"a length and chunked",
         "POST /main_index.php HTTP/1.1\r\nHost: x\r\nContent-Length: 5"
         "\r\nTransfer-Encoding: chunked\r\n\r\n",
         "0\r\n\r\n", "400"},
        {"chunked and a length",
         "POST /main_index.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
         "chunked\r\nContent-Length: 5\r\n\r\n",
         "0\r\n\r\n", "400"},
        {"gzip", "POST /main_index.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n",
         "abc", "501"},
        {"identity",
         "POST /main_index.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity"
         "\r\n\r\n",
         "abc", "501"},
        {"gzip then chunked",
         "POST /main_index.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
         "gzip, chunked\r\n\r\n",
         "0\r\n\r\n", "501"},
        {"two codings fields",
         "POST /main_index.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
         "chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
         "0\r\n\r\n", "501"},
        // Clear framing is served as before.
        {"the same length twice",
         "GET /main_index.php HTTP/1.1\r\nHost: x\r\nContent-Length: 3"
         "\r\ncontent-length: 3\r\n\r\n",
         "abc", "200"},
        {"chunked alone",
         "GET /main_index.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked"
         "\r\n\r\n",
         "3\r\nabc\r\n0\r\n\r\n", "200"},
        {"TE names a coding of the answer",
         "GET /main_index.php HTTP/1.1\r\nHost: x\r\nTE: "
         "identity\r\n\r\n",
         "", "200"},
    };
    for (const Case& c : cases) {
        auto started = std::chrono::steady_clock::now();
        Response response = Split(RawExchange(server->Port(), std::string(c.head) + c.body));
        EXPECT_EQ(response.status, c.status) << c.name << ":\n" << response.raw;
        // RawExchange returns when the server closes: well before the 10 s deadline.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
        // Counts status lines in everything received. A second one would mean that leftover bytes
        // of the body had been answered as a request of their own.
        size_t blocks = 0;
        for (size_t at = response.raw.find("HTTP/1.1 "); at != std::string::npos;
             at = response.raw.find("HTTP/1.1 ", at + 1)) {
            ++blocks;
        }
        EXPECT_EQ(blocks, 1u) << c.name << ":\n" << response.raw;
    }
}

// A comment of 4999 characters and sixty distinct addresses go in one vote. Each address must
// become an invitation, so a list cut short on the way would show in the count.
TEST_F(ServerTest, LongCommentsAndFriendsFit) {
    Activist activist = SampleActivist();
    bool none[5] = {};
    std::string comments(4999, '.');
    std::string friends;
    for (int i = 0; i < 60; ++i) {
        friends += "friend" + std::to_string(i) + "@example.org\r\n";
    }
    Response response =
        Vote(ProgramVoteBody(Water(), activist, 1, none, comments.c_str(), friends.c_str()));
    EXPECT_EQ(response.status, "200") << response.body;
    auto db = OpenOrDie(DbPath());
    EXPECT_EQ(CountRows(*db, "invitations"), 60);
}

TEST_F(ServerTest, VoteOnAWithdrawnActionIsNotStored) {
    {
        auto db = OpenOrDie(DbPath());
        std::string error;
        ASSERT_TRUE(WithdrawItems(*db, {"water26"}, error)) << error;
    }
    Activist activist = SampleActivist();
    bool none[5] = {};
    Response response = Vote(ProgramVoteBody(Water(), activist, 1, none));
    // A withdrawn question differs from an unknown one: the unknown one is refused with 400, while
    // this gets 200 and a body that begins with CLOSED. Neither stores a vote.
    EXPECT_EQ(response.status, "200");
    EXPECT_EQ(response.body.rfind("CLOSED\r\n", 0), 0u) << response.body;
    EXPECT_EQ(Votes(), 0);
}

// A page's query may carry a value of up to 8 KiB (a comment passed along to the form): the
// request line that brings it must fit in what the server reads a request into.
TEST_F(ServerTest, AQueryValueOfEightKibibytesIsRead) {
    std::string first(8000, 'a');
    auto page = server->Client().Get("/cgi-bin/forward.cgi?qnum=water26&first=" + first);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The form repeats the value, so finding all 8000 characters shows that it was neither cut nor
    // dropped.
    EXPECT_NE(page->body.find("value=\"" + first + "\""), std::string::npos);
}

TEST_F(ServerTest, PagesEscapeTheQuery) {
    TestClient client = server->Client();
    // Once decoded, first is a script element and city is a quote and bracket that would close the
    // attribute it is printed in. Both must come back as entities inside value="...".
    auto page = client.Get("/cgi-bin/forward.cgi?qnum=water26&first=%3Cscript%3Ealert(1)"
                           "%3C%2Fscript%3E&city=%22%3E%3Cb%3E&sen1=checked&state=IL");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->Header("content-type"), "text/html; charset=windows-1252");
    const std::string& html = page->body;
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("value=\"&lt;script&gt;alert(1)&lt;/script&gt;\""), std::string::npos);
    EXPECT_NE(html.find("value=\"&quot;&gt;&lt;b&gt;\""), std::string::npos);
    EXPECT_NE(html.find("<h1>Renew the Clean Water Act"), std::string::npos);
    // The query names sen1 and not sen2, so only the first box is ticked; the tag for sen2 ends
    // directly after its value.
    EXPECT_NE(html.find("name=\"sen1\" value=\"checked\" checked"), std::string::npos);
    EXPECT_NE(html.find("name=\"sen2\" value=\"checked\">"), std::string::npos)
        << "boxes follow the query when it names recipients";
    EXPECT_NE(html.find("<option value=\"IL\" selected>"), std::string::npos);

    // The page for an unknown question repeats the name it was given, so that has to be escaped as
    // well. It also links to questions that can be forwarded, rail26 among them.
    auto unknown = client.Get("/cgi-bin/forward.cgi?qnum=%3Cb%3Ex");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->body.find("<b>x"), std::string::npos);
    EXPECT_NE(unknown->body.find("&lt;b&gt;x"), std::string::npos);
    EXPECT_NE(unknown->body.find("forward.cgi?qnum=rail26"), std::string::npos);

    for (const char* path : {"/vx_help1.php", "/vx_help2.php", "/main_index.php", "/status"}) {
        auto result = client.Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 200) << path;
        EXPECT_NE(result->body.find("<h1>"), std::string::npos) << path;
    }
    auto missing = client.Get("/nothing-here");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(ServerTest, WebFormVoteGetsAPage) {
    std::string body = "email=Sam%40Example.org&hon=Mr.&first=Sam&last=Roe&addr=1+Oak+St&apt=&"
                       "city=Reno&state=NV&zip5=89501&phone=&vote=No&qnum=rail26&gov1=checked&"
                       "comments=Too+slow&friends=&tref=web&lf=1";
    auto result =
        server->Client().Post("/cgi-bin/action3.cgi", body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    // A vote from the web form is answered with an HTML page, not with the OK line the program
    // receives.
    EXPECT_NE(result->body.find("<h1>Your submission has been completed.</h1>"), std::string::npos)
        << result->body;
    auto db = OpenOrDie(DbPath());
    Statement vote(*db, "SELECT email, addr, source FROM votes");
    ASSERT_TRUE(vote.Step());
    EXPECT_EQ(vote.Text(0), "sam@example.org");
    EXPECT_EQ(vote.Text(1), "1 Oak St");
    EXPECT_EQ(vote.Text(2), "web");
}

TEST_F(ServerTest, StatusPageDrawsTheTallies) {
    bool none[5] = {};
    for (int i = 0; i < 10; ++i) {
        // Each vote needs an address of its own, since a repeated one would be answered as already
        // voted and not counted. Seven of the ten vote Yes, giving the 70% and 30% below.
        std::string email = "jane" + std::to_string(i) + "@example.org";
        Activist activist = SampleActivist(email.c_str());
        ASSERT_EQ(Vote(ProgramVoteBody(Water(), activist, i < 7 ? 1 : 0, none)).status, "200");
    }
    auto page = server->Client().Get("/status");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<svg"), std::string::npos);
    EXPECT_NE(page->body.find(">water26: Renew the Clean Water Act funding for small towns</text>"),
              std::string::npos);
    EXPECT_NE(page->body.find(">Yes 7 (70%)</text>"), std::string::npos);
    EXPECT_NE(page->body.find(">No 3 (30%)</text>"), std::string::npos);
    EXPECT_NE(page->body.find("All questions: 10 votes, Yes 7 (70%), No 3 (30%)."),
              std::string::npos);
    EXPECT_EQ(page->body.find("jane"), std::string::npos) << "no contact details";
}

// A state's tally shows only from ten votes: a handful of voters in a state cannot be told
// apart. The smaller states are summed; when their sum is small too, the smallest state shown
// joins them, since the total minus the states shown would tell it. The totals stay whole.
TEST_F(ServerTest, StatusPageSumsTheStatesWithFewVotes) {
    struct Voters {
        const char* state;
        int yes, no;
    };
    // IL has 10 votes, OH 11 and TX 1. TX is below ten and is the only small state, so the sum of
    // small states is 1 and IL, the smallest state shown, joins it. "other" is then 7 Yes and 3 +
    // 1 = 4 No. The totals stay at 15 Yes and 7 No of 22, which is 68%.
    const Voters voters[] = {{"IL", 7, 3}, {"OH", 8, 3}, {"TX", 0, 1}};
    bool none[5] = {};
    // Runs on across the states, so no two voters share an address.
    int n = 0;
    for (const Voters& v : voters) {
        for (int i = 0; i < v.yes + v.no; ++i) {
            std::string email = "voter" + std::to_string(n++) + "@example.org";
            Activist activist = SampleActivist(email.c_str());
            CopyText(activist.state, v.state);
            ASSERT_EQ(Vote(ProgramVoteBody(Water(), activist, i < v.yes ? 1 : 0, none)).status,
                      "200");
        }
    }
    // The drawing is served on its own as well as within the page, and neither may name the two
    // states that were merged.
    for (const char* path : {"/status", "/status.svg"}) {
        auto page = server->Client().Get(path);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->body.find(">IL<"), std::string::npos) << path;
        EXPECT_EQ(page->body.find(">TX<"), std::string::npos) << path;
        EXPECT_NE(page->body.find(">Yes 15 (68%)</text>"), std::string::npos) << path;
    }
    auto page = server->Client().Get("/status");
    EXPECT_NE(page->body.find("<tr><td>water26</td><td>OH</td><td>8</td><td>3</td><td>11</td>"),
              std::string::npos);
    EXPECT_NE(page->body.find("<tr><td>water26</td><td>other</td><td>7</td><td>4</td><td>11</td>"),
              std::string::npos);
    EXPECT_NE(page->body.find("<td>water26: Renew the Clean Water Act funding for small towns"
                              "</td><td>15</td><td>7</td><td>22</td><td>68%</td>"),
              std::string::npos);
}

TEST_F(ServerTest, StatusPageSaysWhatTheFeedCarriesAndWhatWaits) {
    auto page = server->Client().Get("/status");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<li>action <b>water26</b>: Renew the Clean Water Act funding for "
                              "small towns &mdash; in the feed</li>"),
              std::string::npos);
    EXPECT_NE(page->body.find("<li>message <b>welcome</b>: Welcome to this season&#39;s campaign "
                              "&mdash; in the feed</li>"),
              std::string::npos);
    // Five actions and the message fill the six slots, so a sixth action is listed as waiting.
    EXPECT_NE(page->body.find("<li>action <b>vote26</b>: Same-day voter registration at every "
                              "polling place &mdash; waits: the feed&#39;s six slots are taken by "
                              "the items before it</li>"),
              std::string::npos);
    EXPECT_NE(page->body.find("No program release is published."), std::string::npos);
    {
        auto db = OpenOrDie(DbPath());
        std::string error;
        ASSERT_TRUE(PublishVersion(*db, "1.10", "MZ program", "", error)) << error;
    }
    page = server->Client().Get("/status");
    // "MZ program" is ten bytes. For programs older than 1.10 the upgrade needs a slot too, so the
    // welcome message loses its place in their feed.
    EXPECT_NE(page->body.find("The current release is 1.10 (10 bytes). Programs older than it "
                              "are offered it first; for them welcome waits as well."),
              std::string::npos)
        << page->body;
}

TEST_F(ServerTest, RestartKeepsVotesAndInstallations) {
    Activist activist = SampleActivist();
    bool none[5] = {};
    ASSERT_EQ(Vote(ProgramVoteBody(Water(), activist, 1, none)).body.substr(0, 2), "OK");
    ASSERT_EQ(Decode(Feed("0000ABCD").body).header.AlertFlag, 1u);
    // Ends the old server before the new one is built. Assigning directly would start the second
    // while the first was still running, before the first had written the installations it holds
    // in memory.
    server.reset();
    server = std::make_unique<RunningServer>(DbPath());
    EXPECT_EQ(Vote(ProgramVoteBody(Water(), activist, 1, none)).body.substr(0, 5), "VOTED");
    EXPECT_EQ(Decode(Feed("0000ABCD").body).header.AlertFlag, 0u);
    auto db = OpenOrDie(DbPath());
    EXPECT_EQ(CountRows(*db, "votes"), 1);
    Statement seen(*db, "SELECT version, state, zip5, requests FROM installations "
                        "WHERE serial = '0000ABCD'");
    ASSERT_TRUE(seen.Step());
    EXPECT_EQ(seen.Text(0), "1.09");
    EXPECT_EQ(seen.Text(1), "IL");
    EXPECT_EQ(seen.Text(2), "62701");
    // Only a lower bound, because the running server may not yet have written the request made
    // after the restart.
    EXPECT_GE(seen.Int(3), 1);
}

TEST(ServerLog, OneLinePerRequestWithoutContactDetails) {
    TempFolder folder;
    {
        auto db = OpenOrDie(folder.Db("v"));
        std::string error;
        ASSERT_TRUE(PublishCampaign(*db, DemoCampaign(), error)) << error;
    }
    std::string logPath = folder.File("log");
    FILE* log = std::fopen(logPath.c_str(), "w");
    ASSERT_TRUE(log);
    {
        RunningServer server(folder.Db("v"), log);
        Activist activist = SampleActivist();
        bool none[5] = {};
        TestClient client = server.Client();
        ASSERT_TRUE(client.Post("/cgi-bin/action3.cgi",
                                ProgramVoteBody(DemoCampaign().items[0], activist, 1, none),
                                "application/x-www-form-urlencoded"));
        ASSERT_TRUE(client.Get("/cgi-bin/voxmain.cgi?email=jane.doe@example.org&ver=1.09&ser=1"));
    }
    std::fclose(log);
    std::string text = ReadText(logPath);
    // The status follows the path directly. For the feed request this also shows that the query,
    // which holds an address, is left out of the line.
    EXPECT_NE(text.find(" POST /cgi-bin/action3.cgi 200 "), std::string::npos) << text;
    EXPECT_NE(text.find(" GET /cgi-bin/voxmain.cgi 200 "), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_EQ(text.find("jane"), std::string::npos) << text;
    EXPECT_EQ(text.find("Springfield"), std::string::npos) << text;
}

TEST(ServerLimits, IdleConnectionIsClosed) {
    TempFolder folder;
    // Sets the idle limit to one second, so the test need not wait for a longer one.
    RunningServer server(folder.Db("v"), nullptr, std::chrono::seconds(1));
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // If the server never closed the connection, recv would give up after 20 seconds and return
    // -1, so the test would fail instead of hanging.
    timeval wait{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char byte;
    EXPECT_EQ(recv(fd, &byte, 1, 0), 0) << "the server closes a connection that sends nothing";
    close(fd);
}

// True when a socket with no sharing options of its own can be bound to port: nothing listens.
bool PortIsFree(int port) {
    // No SO_REUSEADDR is set, so besides a listening socket a lingering closed connection could
    // also make the bind fail. The ports probed in these tests have had no connections, which
    // leaves listening sockets as the thing detected.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return bound;
}

// Each event loop listens on a socket of its own: a stopped server must close every one, or a
// restarted server could not listen on its port again.
TEST(ServerPort, AStoppedServerLeavesItsPortFree) {
    TempFolder folder;
    VoxServer server;
    ServerOptions options = TestServerOptions(folder.Db("v"));
    // With four loops there are four sockets on the port, and a single one left open would keep it
    // taken.
    options.threads = 4;
    std::string error;
    ASSERT_TRUE(server.Start(options, error)) << error;
    int port = server.Port();
    // Checked while the server runs, to show that the probe does notice a listener; otherwise the
    // check after Stop would prove nothing.
    EXPECT_FALSE(PortIsFree(port));
    server.Stop();
    EXPECT_TRUE(PortIsFree(port)) << "a listening socket was left open";

    // The front end alone, stopped without first ceasing to accept.
    HttpFront front;
    HttpFrontOptions frontOptions;
    frontOptions.threads = 3;
    // Start is given a handler, but no request is sent here, so it is not expected to run.
    frontOptions.handler = [](const HttpRequest&, HttpReply reply) { reply.Send({}); };
    ASSERT_TRUE(front.Start(frontOptions, error)) << error;
    port = front.Port();
    EXPECT_FALSE(PortIsFree(port));
    front.Stop();
    EXPECT_TRUE(PortIsFree(port)) << "a listening socket was left open";
}

// Connections reach every loop's socket (the kernel spreads them by address and port): each
// must be answered, whichever loop takes it.
TEST(ServerPort, EveryLoopAnswersItsShareOfConnections) {
    TempFolder folder;
    ServerOptions options = TestServerOptions(folder.Db("v"));
    options.threads = 6;
    RunningServer server(options);
    // Each pass connects anew, so its source port can lead the kernel to another loop. If the
    // spread is even, the chance that a given loop gets none of the 60 connections is (5/6)^60,
    // about 2 in 100,000.
    for (int i = 0; i < 60; ++i) {
        auto reply = server.Client().Get("/vx_help1.php");
        ASSERT_TRUE(reply) << "connection " << i << " was not answered";
        EXPECT_EQ(reply->status, 200);
    }
}

// Two servers on one port would split the program's connections between them unnoticed.
TEST(ServerPort, ASecondServerOnAPortInUseIsRefused) {
    TempFolder folder;
    RunningServer first(folder.Db("v"));
    VoxServer second;
    ServerOptions options;
    options.dbPath = folder.Db("v");
    options.port = first.Port();
    options.log = nullptr;
    std::string error;
    EXPECT_FALSE(second.Start(options, error));
    // Both servers use the same database as well, so the exact text matters: it shows that the
    // start was refused because of the port.
    EXPECT_EQ(error, "cannot listen on 127.0.0.1:" + std::to_string(first.Port()));
}

// A server gets its port at once while connections that an earlier listener closed still linger
// on it (TIME_WAIT), as an earlier server or a program under Wine leaves them (both listen with
// SO_REUSEADDR).
TEST(ServerPort, APortWhoseClosedConnectionsLingerIsListenedOn) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    // The port is left at zero, so the kernel picks a free one at bind, and getsockname reads it
    // back below.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int accepted = accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    close(accepted); // the listening side closes first: its end lingers
    char byte;
    // A result of 0 means the client has seen the other side's close. Only then does the client
    // close too, which fixes the order and leaves the lingering state on the listener's port.
    EXPECT_EQ(recv(client, &byte, 1, 0), 0);
    close(client);
    // The listener is gone before the server starts, so only the lingering connection is left on
    // the port.
    close(listener);

    TempFolder folder;
    VoxServer server;
    ServerOptions options;
    options.dbPath = folder.Db("v");
    // getsockname gives the port in network byte order, while the options take it in the host's.
    options.port = ntohs(address.sin_port);
    options.log = nullptr;
    std::string error;
    EXPECT_TRUE(server.Start(options, error)) << error;
    server.Stop();
}

} // namespace
} // namespace voxserver
