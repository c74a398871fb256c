/*
 * Runs the text routines over tables of input and exact expected output, and checks at the same
 * time that they stay within their room. Routines that write get their buffers from GuardedBuffer,
 * sized to the bytes they may use, so that a write past the end fails the test even when the text
 * comes out right. Normalize, SortUnique, Strip and FindBody hold the set-up their tests share;
 * each builds fresh buffers per call, so no case sees what an earlier one left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "text/web_text.h"
#include "guarded_buffer.h"

namespace {

// ---- FoldEmailChar ----------------------------------------------------------------------------

TEST(FoldEmailChar, FoldsAddressBytesAndRejectsTheRest) {
    struct Case {
        uint32_t c, expected;
    };
    // An expected 0 marks a byte that cannot stand in an address. '[', '`', '{', '/' and ':' are
    // ASCII neighbours of the letter and digit ranges and catch a bound that is off by one. The
    // last three cases show that only the low byte counts: 0x141 is taken as 0x41, 'A', and gives
    // 'a', 0x2040 as 0x40, '@', and 0x1E9 as 0xE9, which is refused.
    constexpr Case cases[] = {
        {'A', 'a'}, {'Z', 'z'}, {'a', 'a'}, {'z', 'z'},   {'0', '0'},    {'9', '9'},
        {'@', '@'}, {'.', '.'}, {'-', '-'}, {'_', '_'},   {' ', 0},      {'+', 0},
        {'[', 0},   {'`', 0},   {'{', 0},   {'/', 0},     {':', 0},      {0, 0},
        {0xC1, 0},  {0xE9, 0},  {0x7F, 0},  {0x141, 'a'}, {0x2040, '@'}, {0x1E9, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldEmailChar(c.c), c.expected) << "c = 0x" << std::hex << c.c;
    }
}

// ---- CheckEmailFormat -------------------------------------------------------------------------

TEST(CheckEmailFormat, AcceptsAndRejects) {
    struct Case {
        const char* text;
        int expected;
    };
    constexpr Case cases[] = {
        {"a@b.c", 0},
        {"x.y-z@d-e.f.g", 0},
        {"1@2.3", 0},
        {"a@b.c.", 0},
        {"-a@b.c", 0},
        {"a@.b.c", 0},
        {"user@example.com", 0},
        {"first_last@mail.example.org", 0},
        {"a@b", 1},
        {"a@b.", 1},
        {"@b.c", 1},
        {"a@b@c.d", 1},
        {"a b@c.d", 1},
        {"A@b.c", 1},
        {"a@B.c", 1},
        {"", 1},
        {"abc", 1},
        {".@b.c", 1},
        {"a@b.c+", 1},
        {"a@b.c ", 1},
        {"a@b.\xe9", 1},
        {"a@-.c", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckEmailFormat(c.text), c.expected) << "'" << c.text << "'";
    }
}

// ---- CheckZip5 --------------------------------------------------------------------------------

TEST(CheckZip5, AcceptsExactlyFiveDigits) {
    struct Case {
        const char* text;
        int expected;
    };
    // '/' and ':' are the bytes just below '0' and just above '9', so they test both ends of the
    // digit range. 0xb9 is '9' (0x39) with the top bit set and must not pass for a digit.
    constexpr Case cases[] = {
        {"12345", 0},      {"00000", 0},    {"1234", 1},   {"123456", 1},
        {"12345-6789", 1}, {"", 1},         {" 12345", 1}, {"1234a", 1},
        {"12345 ", 1},     {"1234\xb9", 1}, {"/2345", 1},  {"1234:", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckZip5(c.text), c.expected) << "'" << c.text << "'";
    }
}

// ---- NormalizeAddressList ---------------------------------------------------------------------

// Runs the routine with exactly the room it promises to need: length + addresses + 1, plus the
// terminator; once as the program calls it and once with a working buffer of the caller's,
// which must give the same text.
std::string Normalize(const std::string& text, size_t addressesKept) {
    std::string results[2];
    for (int own = 0; own < 2; ++own) {
        GuardedBuffer buffer(text, text.size() + addressesKept + 2);
        GuardedBuffer scratch(text.size() + 1);
        // Handed over uninitialized, so the result must not depend on what it held before.
        char work[AddressWorkSize];
        if (own) {
            NormalizeAddressListWith(buffer.data(), scratch.data(), work);
        } else {
            NormalizeAddressList(buffer.data(), scratch.data());
        }
        EXPECT_TRUE(buffer.Terminated());
        EXPECT_TRUE(buffer.GuardIntact()) << "wrote past the text's room for '" << text << "'";
        EXPECT_TRUE(scratch.GuardIntact());
        results[own] = buffer.Text();
    }
    EXPECT_EQ(results[1], results[0]) << "text '" << text << "'";
    return results[0];
}

TEST(NormalizeAddressList, KeepsAcceptableAddressesOnePerLine) {
    struct Case {
        const char* text;
        size_t kept;
        const char* expected;
    };
    const Case cases[] = {
        {"Jo Ann (user@example.com); b@c.d", 2, "user@example.com\r\nb@c.d\r\n"},
        {"a@b.c d@e.f", 2, "a@b.c\r\nd@e.f\r\n"},
        {"user@example.com", 1, "user@example.com\r\n"},
        {"USER@Example.COM", 1, "user@example.com\r\n"},
        {"", 0, ""},
        {"no address here, none@all", 0, ""},
        {"\"Bob\" <bob@x.org>,carol@y.net\r\n", 2, "bob@x.org\r\ncarol@y.net\r\n"},
        {"a@b.c,a@b.c", 2, "a@b.c\r\na@b.c\r\n"},
        {"z@y.x\ta@b.c", 2, "z@y.x\r\na@b.c\r\n"},
        {"caf\xe9@bar.com x@y.z", 1, "x@y.z\r\n"},
        {"a+tag@b.c", 1, "tag@b.c\r\n"},
        {" ;; \r\n<>", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Normalize(c.text, c.kept), c.expected) << "text '" << c.text << "'";
    }
}

TEST(NormalizeAddressList, GrowsByOneBytePerAddressPlusOne) {
    const std::string text = "a@b.c d@e.f";
    const std::string result = Normalize(text, 2);
    // Each kept address ends in two bytes, CR LF, where the input had one separator, and the last
    // address had none: 11 + 2 + 1 = 14.
    EXPECT_EQ(text.size(), 11u);
    EXPECT_EQ(result.size(), 14u);
}

TEST(NormalizeAddressList, KeepsAnAddressThatFillsTheWorkingBuffer) {
    // 6 is the length of "@b.com" and 1 is left for the terminator, so this is the longest address
    // the working buffer can hold.
    const std::string longest = std::string(AddressWorkSize - 1 - 6, 'a') + "@b.com";
    ASSERT_EQ(longest.size(), 127u);
    EXPECT_EQ(Normalize(longest + " x@y.z", 2), longest + "\r\nx@y.z\r\n");
}

TEST(NormalizeAddressList, DropsALongerCandidateWhole) {
    // One byte more than the longest that fits: 128 bytes leave no place for the terminator.
    // Cutting it to size would yield a different address that looks valid, so nothing of it may be
    // kept.
    const std::string tooLong = std::string(AddressWorkSize - 6, 'a') + "@b.com";
    ASSERT_EQ(tooLong.size(), 128u);
    EXPECT_EQ(Normalize(tooLong, 0), "");
    EXPECT_EQ(Normalize(tooLong + ",x@y.z", 1), "x@y.z\r\n");
    // The part beyond the buffer would itself be an acceptable address; it must not come back.
    const std::string runOn = std::string(200, 'a') + "b@c.d";
    EXPECT_EQ(Normalize(runOn + " e@f.g", 1), "e@f.g\r\n");
    // Dots are address bytes, so this is a single candidate of 5005 bytes. It runs far beyond the
    // working buffer before the part that looks like an address arrives.
    EXPECT_EQ(Normalize(std::string(5000, '.') + "a@b.c", 0), "");
}

// ---- SortUniqueLines --------------------------------------------------------------------------

struct SortResult {
    std::string text;
    bool guardsIntact;
};

// The caller states how many lines the text has, because the table is sized from that number. A CR
// that is the very last byte does not count, so "abc\r" has 0 lines.
SortResult SortUnique(const std::string& text, size_t lines) {
    GuardedBuffer buffer(text, text.size() + 1);
    GuardedBuffer scratch(text.size() + 1);
    const char* poison = reinterpret_cast<const char*>(uintptr_t{0xDEADBEEF});
    // The routine may fill one entry per line and one more. The four behind them are there only to
    // show an overrun.
    std::vector<char*> table(lines + 1 + 4, const_cast<char*>(poison));
    SortUniqueLines(buffer.data(), scratch.data(), table.data());
    bool intact = buffer.GuardIntact() && scratch.GuardIntact() && buffer.Terminated();
    // With 3 lines the table has 8 entries: 0 to 3 belong to the routine, 4 to 7 must still hold
    // the poison.
    for (size_t i = lines + 1; i < table.size(); ++i) {
        intact = intact && table[i] == poison;
    }
    return {buffer.Text(), intact};
}

TEST(SortUniqueLines, SortsAndRemovesDuplicates) {
    struct Case {
        std::string text;
        size_t lines;
        std::string expected;
    };
    // Lines are ordered by unsigned byte value, so 'B' comes before 'a' and 0x80 after 'z'. A last
    // line without its CR is dropped, as in "a\r\nb", but a text with no CR at all, such as "abc",
    // stays as it is. An LF alone does not end a line, and an empty line is a line like the
    // others.
    const Case cases[] = {
        {"b\r\na\r\nb\r\n", 3, "a\r\nb\r\n"},
        {"abc", 0, "abc"},
        {"", 0, ""},
        {"a\r\nb", 1, "a\r\n"},
        {"\r\n", 1, "\r\n"},
        {"b\r\n\r\na\r\n\r\n", 4, "\r\na\r\nb\r\n"},
        {"B\r\na\r\nb\r\nA\r\n", 4, "A\r\nB\r\na\r\nb\r\n"},
        {"\xe9\r\nz\r\n\x80\r\n", 3, "z\r\n\x80\r\n\xe9\r\n"},
        {"ab\r\na\r\nabc\r\n", 3, "a\r\nab\r\nabc\r\n"},
        {"x@y.z\r\nx@y.z\r\nx@y.z\r\n", 3, "x@y.z\r\n"},
        {"a\nb\r\na\r\n", 2, "a\r\na\nb\r\n"},
        // The byte after a CR is its LF, whatever it is.
        {"b\rxa\r\n", 2, "a\r\nb\r\n"},
        // A CR as the very last byte has no LF: what stands before it is not a line.
        {"a\r\nb\r", 1, "a\r\n"},
        {"abc\r", 0, ""},
        {"\r", 0, ""},
    };
    for (const Case& c : cases) {
        const SortResult result = SortUnique(c.text, c.lines);
        EXPECT_EQ(result.text, c.expected) << "text '" << c.text << "'";
        EXPECT_TRUE(result.guardsIntact) << "text '" << c.text << "'";
    }
}

TEST(SortUniqueLines, ManyLinesMatchAnOrderedSet) {
    std::string text;
    std::set<std::string> distinct;
    size_t lines = 0;
    uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        // The fixed seed gives the same lines on every run. Unsigned arithmetic wraps around by
        // definition, and the upper bits are used because the low bits of such a generator repeat
        // after a short period. With 300 draws from 97 names duplicates are certain.
        seed = seed * 1103515245u + 12345u;
        const std::string line = "user" + std::to_string((seed >> 16) % 97) + "@example.com";
        text += line + "\r\n";
        distinct.insert(line);
        ++lines;
    }
    std::string expected;
    // std::set hands the strings out in the order of std::string, which compares bytes as
    // unsigned, just as the routine must. "user10@" comes before "user1@" because '0' is less than
    // '@'.
    for (const std::string& line : distinct) {
        expected += line + "\r\n";
    }
    const SortResult result = SortUnique(text, lines);
    EXPECT_EQ(result.text, expected);
    EXPECT_TRUE(result.guardsIntact);
}

// ---- StripMarkup ------------------------------------------------------------------------------

std::string Strip(const std::string& text, size_t loneLineFeeds) {
    // The text can grow only where an LF without a CR gets one, a single byte each time: "a\nb"
    // goes from 3 bytes to 4. The last byte of the room is for the terminator.
    GuardedBuffer buffer(text, text.size() + loneLineFeeds + 1);
    GuardedBuffer scratch(text.size() + 1);
    StripMarkup(buffer.data(), scratch.data());
    EXPECT_TRUE(buffer.Terminated());
    EXPECT_TRUE(buffer.GuardIntact()) << "wrote past the text's room for '" << text << "'";
    EXPECT_TRUE(scratch.GuardIntact());
    return buffer.Text();
}

TEST(StripMarkup, DropsTagsAndZeroLinesAndCompletesLineFeeds) {
    struct Case {
        std::string text;
        size_t loneLineFeeds;
        std::string expected;
    };
    // A '0' directly before a CR goes together with the CR and the byte after it, even as the last
    // digit of a number, so "Total 100\r\n" becomes "Total 10". In "0\n" no CR follows the zero in
    // the input, so it stays and only the LF is completed. A '<' inside a tag does not nest, an
    // unclosed one takes the rest of the text, and a '>' outside a tag is ordinary text.
    const Case cases[] = {
        {"<p>Thank you</p>\n0\r\n\r\n", 1, "Thank you\r\n\r\n"},
        {"Total 100\r\n", 0, "Total 10"},
        {"a<b", 0, "a"},
        {"<", 0, ""},
        {"a\nb", 1, "a\r\nb"},
        {"a\r\nb", 0, "a\r\nb"},
        {"\n", 1, "\r\n"},
        {"\n\n", 2, "\r\n\r\n"},
        {"1 > 0", 0, "1 > 0"},
        {"<a<b>c", 0, "c"},
        {"&amp;&lt;", 0, "&amp;&lt;"},
        {"<b>\n", 1, "\r\n"},
        {"0\r\nx", 0, "x"},
        {"00\r\n", 0, "0"},
        {"0\n", 1, "0\r\n"},
        {"", 0, ""},
        // The byte after the CR of '0' CR is dropped whatever it is.
        {"0\rXY", 0, "Y"},
        // '0' CR at the very end: both go and nothing past the terminator is touched.
        {"0\r", 0, ""},
        {"ok 0\r", 0, "ok "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Strip(c.text, c.loneLineFeeds), c.expected) << "text '" << c.text << "'";
    }
}

// ---- UrlEncode --------------------------------------------------------------------------------

TEST(UrlEncode, EncodesAllButTheSafeBytes) {
    struct Case {
        std::string source;
        std::string expected;
    };
    // Letters, digits, '-', '_' and '@' pass unchanged; the dot and '~' do not. A space becomes
    // %20 rather than '+', and bytes from 0x80 up must give exactly two hex digits, as 0xFF gives
    // %FF.
    const Case cases[] = {
        {"Jane Doe, Apt. 4/B", "Jane%20Doe%2C%20Apt%2E%204%2FB"},
        {"", ""},
        {"a.b", "a%2Eb"},
        {"\xe9", "%E9"},
        {"~/ +", "%7E%2F%20%2B"},
        {"AZaz09-_@", "AZaz09-_@"},
        {"\x01\x7f\xff\r\n", "%01%7F%FF%0D%0A"},
        {"user@example.com", "user@example%2Ecom"},
    };
    for (const Case& c : cases) {
        GuardedBuffer out(3 * c.source.size() + 1);
        UrlEncode(out.data(), c.source.c_str());
        EXPECT_EQ(out.Text(), c.expected);
        EXPECT_TRUE(out.GuardIntact());
    }
}

// The worst case: every byte is encoded, so the 3000 characters and the terminator fill the buffer
// to its last byte.
TEST(UrlEncode, NeedsAtMostThreeBytesPerByte) {
    const std::string source(1000, ' ');
    GuardedBuffer out(3 * source.size() + 1);
    UrlEncode(out.data(), source.c_str());
    EXPECT_EQ(out.Text().size(), 3000u);
    EXPECT_TRUE(out.GuardIntact());
}

// ---- FindHttpBody -----------------------------------------------------------------------------

int32_t FindBody(const std::string& received, int32_t length) {
    // The received bytes are followed by a zero byte, as in the response buffer.
    std::vector<char> buffer(received.begin(), received.end());
    buffer.push_back('\0');
    // The length is passed separately from the bytes so that a case can state fewer than there
    // are, or a negative number.
    return FindHttpBody(buffer.data(), length);
}

TEST(FindHttpBody, FindsTheEndOfTheHeader) {
    struct Case {
        std::string received;
        int32_t length;
        int32_t expected;
    };
    const std::string ok = "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n";
    // The result is the offset of the first byte after the first blank line, and 0 means not
    // found. That is unambiguous because the shortest header, "HTTP" and two line ends, already
    // takes 8 bytes. An offset equal to the length means an empty body. With one byte less the
    // final LF lies outside the length and the search fails.
    const Case cases[] = {
        {ok + "Dbody", static_cast<int32_t>(ok.size() + 5), static_cast<int32_t>(ok.size())},
        {ok, static_cast<int32_t>(ok.size()), static_cast<int32_t>(ok.size())},
        {ok, static_cast<int32_t>(ok.size() - 1), 0},
        {"http/1.1 200 OK\r\n\r\nbody", 23, 0},
        {"HTTP/1.0 200 OK\r\nno end\r\n", 25, 0},
        {"HTTP\r\n\r\n", 8, 8},
        {"HTT\r\n\r\n", 7, 0},
        {"HTTP", 4, 0},
        {"HTT", 3, 0},
        {"", 0, 0},
        {"HTTP\r\n\r\n", -1, 0},
        {"HTTP 1\r\n\r\nx\r\n\r\n", 15, 10},
        // Zero bytes among the received bytes do not end the search; the length does.
        {std::string("HTTP\0x\r\n\r\nb", 11), 11, 10},
        {"Dno header at all", 17, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindBody(c.received, c.length), c.expected)
            << "'" << c.received << "' length " << c.length;
    }
}

// ---- ExtractStatusToken -----------------------------------------------------------------------

TEST(ExtractStatusToken, CopiesTheSecondWord) {
    struct Case {
        const char* source;
        const char* expected;
    };
    // The word starts after the first space and only another space ends it. Two spaces in a row
    // therefore give an empty word, and a line end is copied along, as in "200\r\nServer:".
    constexpr Case cases[] = {
        {"HTTP/1.1 200 OK", "200"},
        {"HTTP/1.0 404 Not Found\r\n", "404"},
        {"HTTP/1.1  200 OK", ""},
        {"HTTP/1.1 200", "200"},
        {"HTTP/1.1 200\r\nServer: x", "200\r\nServer:"},
        {"HTTP", ""},
        {"", ""},
        {" x", "x"},
        {"HTTP/1.1 ", ""},
    };
    for (const Case& c : cases) {
        GuardedBuffer out(16);
        ExtractStatusToken(c.source, out.data(), 16);
        EXPECT_EQ(out.Text(), c.expected) << "'" << c.source << "'";
        EXPECT_TRUE(out.GuardIntact());
    }
}

TEST(ExtractStatusToken, CutsALongWordToTheDestination) {
    struct Case {
        size_t size;
        const char* expected;
    };
    // The size includes the terminator: 4 leaves room for "123", and 1 for the empty string only.
    constexpr Case cases[] = {
        {16, "123456789012345"},
        {4, "123"},
        {2, "1"},
        {1, ""},
    };
    for (const Case& c : cases) {
        GuardedBuffer out(c.size);
        ExtractStatusToken("HTTP/1.1 12345678901234567890 OK", out.data(), c.size);
        EXPECT_EQ(out.Text(), c.expected) << "size " << c.size;
        EXPECT_TRUE(out.GuardIntact()) << "size " << c.size;
    }
    // With size 0 not even a terminator may be written, so only the guard is checked and the text
    // is not read.
    GuardedBuffer none(0);
    ExtractStatusToken("HTTP/1.1 200 OK", none.data(), 0);
    EXPECT_TRUE(none.GuardIntact());
}

} // namespace
