/*
 * Checks the exact bytes of the two GET requests, the feed request with its query fields and the
 * update request without any. The feed tests mostly go through one helper that formats into a
 * full-size buffer and returns the text. The boundary tests call the formatter directly with
 * chosen capacities. They hold it to one contract: the result is the length without the
 * terminator, or 0 when text and terminator do not both fit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wire/requests.h"

namespace {
constexpr char HostPort[] = "www.narvel.org:80";

// The buffer starts filled with a non-zero byte, so the strlen comparison holds only if the
// formatter ends its text with a zero at the length it returns. A request that does not fit comes
// back as an empty string.
std::string FeedRequest(const FeedRequestFields& fields) {
    std::vector<char> buffer(RequestBufferSize, '\x7F');
    size_t length = FormatFeedRequest(buffer.data(), buffer.size(), fields, HostPort);
    EXPECT_EQ(length, strlen(buffer.data()));
    return std::string(buffer.data(), length);
}
} // namespace

TEST(FeedRequest, ValidRecordGoesByteForByteAsTheProtocolHasIt) {
    FeedRequestFields fields{"ann.lee-smith_2@mail.example.org",
                             "1.09",
                             "01D9A1B2C3D4E5F6",
                             "VA",
                             "22204",
                             0,
                             "0A1B2C3D"};
    EXPECT_EQ(FeedRequest(fields),
              "GET /cgi-bin/voxmain.cgi?email=ann.lee-smith_2@mail.example.org&ver=1.09"
              "&time=01D9A1B2C3D4E5F6&state=VA&zip5=22204&auto=0&ser=0A1B2C3D HTTP/1.0\r\n"
              "User-Agent: Mozilla 5.0\r\n"
              "Host: www.narvel.org:80\r\n"
              "Connection: Close\r\n"
              "Accept: */*\r\n"
              "\r\n");
}

TEST(FeedRequest, WithoutActivistAndAutomatic) {
    // A null zip5 is sent like an empty one: the name stays in the query with nothing after the
    // equals sign.
    FeedRequestFields fields{"", "1.09", "0000000000000000", "", nullptr, 1, "FFFFFFFF"};
    EXPECT_EQ(FeedRequest(fields),
              "GET /cgi-bin/voxmain.cgi?email=&ver=1.09&time=0000000000000000&state=&zip5="
              "&auto=1&ser=FFFFFFFF HTTP/1.0\r\n"
              "User-Agent: Mozilla 5.0\r\nHost: www.narvel.org:80\r\nConnection: Close\r\n"
              "Accept: */*\r\n\r\n");
}

TEST(FeedRequest, HostileRecordCannotChangeTheRequest) {
    // Separators and line breaks inside a value must arrive as data. A percent sign is itself
    // encoded, so "1%2#3" becomes "1%252%233" and cannot be read as an escape already made.
    FeedRequestFields fields{"a b@c.d&auto=1", "1.09", "0",     "V+A\r\nHost: evil",
                             "1%2#3",          0,      "x\ny=z"};
    EXPECT_EQ(FeedRequest(fields),
              "GET /cgi-bin/voxmain.cgi?email=a%20b@c.d%26auto%3D1&ver=1.09&time=0"
              "&state=V%2BA%0D%0AHost%3A%20evil&zip5=1%252%233&auto=0&ser=x%0Ay%3Dz HTTP/1.0\r\n"
              "User-Agent: Mozilla 5.0\r\n"
              "Host: www.narvel.org:80\r\n"
              "Connection: Close\r\n"
              "Accept: */*\r\n"
              "\r\n");
}

TEST(FeedRequest, QueryValueBytes) {
    struct Case {
        const char* value;
        const char* sent;
    };
    // Letters, digits and "@.-_" pass unchanged, the rest become three characters with upper-case
    // hex. The bytes from 0x80 up check that a signed char is not sign-extended: 0xE9 must give
    // "%E9".
    const Case cases[] = {
        {"AZaz09", "AZaz09"}, {"@.-_", "@.-_"}, {" ", "%20"},    {"\r", "%0D"},   {"\n", "%0A"},
        {"&", "%26"},         {"+", "%2B"},     {"%", "%25"},    {"#", "%23"},    {"=", "%3D"},
        {"?", "%3F"},         {"/", "%2F"},     {"\x7F", "%7F"}, {"\x80", "%80"}, {"\xE9", "%E9"},
        {"\xFF", "%FF"},      {"~", "%7E"},     {"\t", "%09"},   {"\x01", "%01"},
    };
    for (const Case& c : cases) {
        FeedRequestFields fields{"", "1.09", "0", "", "", 0, c.value};
        std::string request = FeedRequest(fields);
        // Cutting at the first " HTTP/1.0" is reliable because a space within a value is sent as
        // "%20".
        EXPECT_EQ(request.substr(0, request.find(" HTTP/1.0")),
                  std::string("GET /cgi-bin/voxmain.cgi?email=&ver=1.09&time=0&state=&zip5="
                              "&auto=0&ser=") +
                      c.sent)
            << static_cast<int>(static_cast<unsigned char>(c.value[0]));
    }
}

TEST(FeedRequest, BoundedByCapacity) {
    FeedRequestFields fields{"a@b.c", "1.09", "0123456789ABCDEF", "VA", "22204", 0, "1234ABCD"};
    size_t length = FeedRequest(fields).size();
    ASSERT_GT(length, 0u);
    // The capacity includes the terminator and may be larger than needed, hence the comparison
    // with length + 1 as a lower bound.
    EXPECT_GE(FeedRequestCapacity(fields, HostPort), length + 1);

    // length + 1 is the smallest capacity that succeeds; length alone lacks room for the
    // terminator. At 0 not even an empty text may be written.
    for (size_t capacity : {length + 1, length, size_t(10), size_t(1), size_t(0)}) {
        std::vector<char> buffer(length + 8, '\x7F');
        size_t written = FormatFeedRequest(buffer.data(), capacity, fields, HostPort);
        EXPECT_EQ(written, capacity > length ? length : 0u) << capacity;
        // The vector is longer than the capacity passed, so the bytes behind it still belong to
        // the test and show any write past the limit.
        for (size_t i = capacity; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], '\x7F') << "byte " << i << " written with capacity " << capacity;
        if (capacity > 0 && written == 0) {
            EXPECT_EQ(buffer[0], '\0') << "a request that does not fit leaves an empty text";
        }
    }
}

TEST(FeedRequest, RealisticWorstCaseFitsTheRequestBuffer) {
    // The longest address the format check accepts, nearly all dots; the longest state name.
    std::string email = "a@b";
    // Starts at 3 characters and grows by 2, so it stops at exactly 125.
    while (email.size() < 125)
        email += ".c";
    FeedRequestFields fields{email.c_str(), "1.09", "0123456789ABCDEF", "District of Columbia",
                             "22204",       1,      "FFFFFFFF"};
    EXPECT_GT(FeedRequest(fields).size(), 0u);

    // Fields of 127 bytes that all encode to three do not fit 1,000 bytes; the measure sizes
    // a buffer that holds them.
    std::string odd(127, ' ');
    // Four fields of 127 spaces become 4 * 127 * 3 = 1524 bytes before the fixed text is added.
    FeedRequestFields worst{odd.c_str(), "1.09", "0123456789ABCDEF", odd.c_str(),
                            odd.c_str(), 1,      odd.c_str()};
    std::vector<char> small(RequestBufferSize);
    EXPECT_EQ(FormatFeedRequest(small.data(), small.size(), worst, HostPort), 0u);
    std::vector<char> sized(FeedRequestCapacity(worst, HostPort));
    size_t length = FormatFeedRequest(sized.data(), sized.size(), worst, HostPort);
    EXPECT_GT(length, RequestBufferSize);
    // Strictly less, because the terminator needs one byte beyond the length.
    EXPECT_LT(length, sized.size());
}

TEST(UpdateRequest, ByteForByteAndBounded) {
    const std::string expected =
        "GET /cgi-bin/voxnew.cgi HTTP/1.0\r\nUser-Agent: Mozilla 5.0\r\n"
        "Host: 127.0.0.1:18080\r\nConnection: Close\r\nAccept: */*\r\n\r\n";
    std::vector<char> buffer(RequestBufferSize);
    ASSERT_EQ(FormatUpdateRequest(buffer.data(), buffer.size(), "127.0.0.1:18080"),
              expected.size());
    EXPECT_EQ(std::string(buffer.data()), expected);
    // A capacity equal to the text length is one byte short, so the result is 0.
    EXPECT_EQ(FormatUpdateRequest(buffer.data(), expected.size(), "127.0.0.1:18080"), 0u);
}
