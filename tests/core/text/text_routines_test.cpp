/*
 * Table tests for the small text and number routines, comparing results with expected values
 * written out by hand or computed independently. Routines that write get a GuardedBuffer with just
 * the room they are promised, so a case checks both the text produced and the poison behind it.
 * LowerCaseCopy and TrimBlanks work in place and also take a scratch buffer as large as the text
 * with its terminator, which is guarded in the same way.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text/text_routines.h"
#include "guarded_buffer.h"

namespace {

// ---- ParkMillerNext -------------------------------------------------------------------------

TEST(ParkMillerNext, KnownSteps) {
    struct Case {
        uint32_t x, expected;
    };
    // The modulus is 2147483647, and inputs above it are reduced too: 4294967295 is twice the
    // modulus plus 1, so it steps like 1. Zero and the modulus itself both give 0, and a sequence
    // that reaches 0 stays there. The largest proper state, 2147483646, acts as -1 and gives
    // 2147483647 - 16807 = 2147466840.
    constexpr Case cases[] = {
        {1, 16807},           {11, 184877}, {127773, 2147480811},     {2147483647, 0},
        {4294967295u, 16807}, {0, 0},       {2147483646, 2147466840}, {127772, 2147464004},
        {2147483648u, 16807},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParkMillerNext(c.x), c.expected) << "x = " << c.x;
    }
}

// The 32-bit Windows build must give exactly the mathematical result too.
TEST(ParkMillerNext, EqualsModularProductAcrossTheWholeRange) {
    // x has 64 bits so that the loop can end: a 32-bit counter would wrap and never exceed
    // 0xFFFFFFFF. It also keeps the product below from overflowing.
    for (uint64_t x = 0; x <= 0xFFFFFFFFull; x += 65521) {
        const uint64_t expected = (16807 * x) % 2147483647;
        ASSERT_EQ(ParkMillerNext(static_cast<uint32_t>(x)), expected) << "x = " << x;
    }
    uint32_t seed = 1;
    for (int i = 0; i < 10000; ++i) {
        // The expected value must be taken before seed is overwritten by the next step.
        const uint64_t expected = (16807 * static_cast<uint64_t>(seed)) % 2147483647;
        seed = ParkMillerNext(seed);
        ASSERT_EQ(seed, expected);
    }
    EXPECT_EQ(seed, 1043618065u); // the generator's published check value after 10,000 steps
}

// ---- IsBlank ----------------------------------------------------------------------------------

TEST(IsBlank, ClassifiesByTheLowByteOnly) {
    struct Case {
        uint32_t c;
        int expected;
    };
    // Higher bits are ignored: 0x120 has the low byte 0x20, a space, while 0x2000 has the low byte
    // 0 and is not blank. All eight low bits count, so 0x89 is not taken for a tab. Vertical tab,
    // form feed and 0xA0 are not blanks either.
    constexpr Case cases[] = {
        {'\t', 1},  {'\n', 1},   {'\r', 1},        {' ', 1},    {0x0B, 0},
        {0x0C, 0},  {0, 0},      {'a', 0},         {0xA0, 0},   {0x89, 0},
        {0x120, 1}, {0x7F0D, 1}, {0xFFFFFF09u, 1}, {0x2000, 0}, {0x141, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsBlank(c.c), c.expected) << "c = 0x" << std::hex << c.c;
    }
}

// ---- CompareText ------------------------------------------------------------------------------

TEST(CompareText, PlusOneWhenTheFirstSortsBefore) {
    struct Case {
        const char* first;
        const char* second;
        int32_t expected;
    };
    // The sign is the reverse of strcmp's: 1 means that the first text comes earlier. Bytes
    // compare as unsigned, so "\x80" sorts after "z" even where char is signed. A prefix sorts
    // before the longer text, and digits are compared as text, which puts "4" after "399".
    constexpr Case cases[] = {
        {"abc", "abc", 0},  {"", "", 0},         {"abc", "abd", 1},    {"b", "a", -1},
        {"abc", "abcd", 1}, {"abcd", "abc", -1}, {"", "a", 1},         {"a", "", -1},
        {"\x80", "z", -1},  {"z", "\xff", 1},    {"\xe9", "\x7f", -1}, {"A", "a", 1},
        {"200", "399", 1},  {"404", "399", -1},  {"399", "399", 0},    {"3990", "399", -1},
        {"4", "399", -1},   {"", "399", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareText(c.first, c.second), c.expected)
            << "'" << c.first << "' against '" << c.second << "'";
    }
}

// ---- FormatHex32 ------------------------------------------------------------------------------

TEST(FormatHex32, EightUpperCaseDigitsAndTerminator) {
    struct Case {
        uint32_t value;
        const char* expected;
    };
    // Small values are padded with zeros to eight digits: 127773 is 1F31D and becomes 0001F31D.
    constexpr Case cases[] = {
        {127773, "0001F31D"},     {0, "00000000"},          {4294967295u, "FFFFFFFF"},
        {0xDEADBEEF, "DEADBEEF"}, {0x0000000A, "0000000A"}, {0x10000000, "10000000"},
    };
    for (const Case& c : cases) {
        GuardedBuffer out(9);
        FormatHex32(c.value, out.data());
        EXPECT_EQ(out.Text(), c.expected);
        EXPECT_EQ(out.data()[8], '\0');
        EXPECT_TRUE(out.GuardIntact());
    }
}

// ---- KeepAlnumSpace ---------------------------------------------------------------------------

TEST(KeepAlnumSpace, KeepsLettersDigitsAndSpaces) {
    struct Case {
        const char* source;
        const char* expected;
    };
    // Dropped bytes leave no gap or substitute, so "Yes/No" becomes "YesNo". Of the blanks only
    // the space is kept; tab, CR and LF go. The last row tries the bytes that border the kept
    // ranges: '@' and '[' around A to Z, '`' and '{' around a to z, '/' and ':' around the digits.
    constexpr Case cases[] = {
        {"Vote #2: Yes/No?", "Vote 2 YesNo"},
        {"", ""},
        {"#!?.,;:/\\~", ""},
        {"caf\xe9 \t1\r\n", "caf 1"},
        {"AZaz09 @[`{/:", "AZaz09 "},
    };
    for (const Case& c : cases) {
        const std::string source = c.source;
        GuardedBuffer out(source.size() + 1);
        KeepAlnumSpace(out.data(), c.source);
        EXPECT_EQ(out.Text(), c.expected) << "source '" << c.source << "'";
        EXPECT_TRUE(out.GuardIntact());
    }
}

// ---- ExtractTildeField ------------------------------------------------------------------------

TEST(ExtractTildeField, CopiesTheNumberedField) {
    struct Case {
        const char* source;
        int32_t index;
        const char* expected;
    };
    // Fields count from 0, and adjacent tildes enclose an empty field, so in "a~~b" field 1 is
    // empty and field 2 is "b". A negative number or one past the last field also gives an empty
    // text.
    constexpr Case cases[] = {
        {"Senator~Smith~Jones", 0, "Senator"},
        {"Senator~Smith~Jones", 1, "Smith"},
        {"Senator~Smith~Jones", 2, "Jones"},
        {"Senator~Smith~Jones", 3, ""},
        {"abc", 0, "abc"},
        {"abc", 1, ""},
        {"a~~b", 1, ""},
        {"a~~b", 2, "b"},
        {"~x", 0, ""},
        {"x~", 1, ""},
        {"", 0, ""},
        {"a~b", -1, ""},
        {"House member~h1~1", 1, "h1"},
    };
    for (const Case& c : cases) {
        const std::string source = c.source;
        // A source without a tilde is copied whole as field 0, so the destination needs the
        // source's full size and its terminator.
        GuardedBuffer out(source.size() + 1);
        ExtractTildeField(out.data(), c.source, c.index);
        EXPECT_EQ(out.Text(), c.expected) << "'" << c.source << "' field " << c.index;
        EXPECT_TRUE(out.GuardIntact());
    }
}

// ---- ZeroFill ---------------------------------------------------------------------------------

TEST(ZeroFill, WritesExactlyCountZeros) {
    for (uint32_t count : {1u, 256u, 1024u}) {
        // The text is one byte too long for the room with its terminator, so only the 'x' bytes
        // are copied. No zero is there before the call.
        GuardedBuffer buffer(std::string(count, 'x'), count);
        ZeroFill(buffer.data(), count);
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(buffer.data()[i], '\0') << "byte " << i << " of " << count;
        }
        EXPECT_TRUE(buffer.GuardIntact());
    }
}

// ---- CopyCounting -----------------------------------------------------------------------------

TEST(CopyCounting, ReturnsLengthPlusOne) {
    GuardedBuffer empty(1);
    EXPECT_EQ(CopyCounting(empty.data(), ""), 1u);
    EXPECT_EQ(empty.data()[0], '\0');
    EXPECT_TRUE(empty.GuardIntact());
}

TEST(CopyCounting, PacksTextsOneAfterAnother) {
    // The room is the sum of the three texts with their terminators. The returned count includes
    // the terminator, so adding it to the pointer lands where the next text starts.
    GuardedBuffer packed(4 + 1 + 3);
    char* at = packed.data();
    at += CopyCounting(at, "abc");
    at += CopyCounting(at, "");
    at += CopyCounting(at, "de");
    EXPECT_EQ(at - packed.data(), 8);
    // The explicit length 8 is needed because both sides contain zero bytes, at which a plain C
    // string would stop.
    EXPECT_EQ(std::string(packed.data(), 8), std::string("abc\0\0de\0", 8));
    EXPECT_TRUE(packed.GuardIntact());
}

// ---- LowerCaseCopy ----------------------------------------------------------------------------

TEST(LowerCaseCopy, FoldsOnlyAsciiCapitals) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Accented capitals such as 0xC0 stay as they are, and so do '@' and '[', the neighbours of A
    // and Z.
    constexpr Case cases[] = {
        {"user@example.com", "user@example.com"},
        {"User@Example.COM", "user@example.com"},
        {"\xc0\xc9\xe9\xff", "\xc0\xc9\xe9\xff"},
        {"@AZ[", "@az["},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        GuardedBuffer buffer(text, text.size() + 1);
        GuardedBuffer scratch(text.size() + 1);
        LowerCaseCopy(buffer.data(), scratch.data());
        EXPECT_EQ(buffer.Text(), c.expected);
        EXPECT_TRUE(buffer.GuardIntact());
        EXPECT_TRUE(scratch.GuardIntact());
    }
}

// ---- TrimBlanks -------------------------------------------------------------------------------

TEST(TrimBlanks, RemovesBlanksAtBothEndsOnly) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Blanks between other characters survive, and a text of blanks alone becomes empty. Vertical
    // tab, form feed and 0xA0 are not trimmed, in line with IsBlank.
    constexpr Case cases[] = {
        {" \t\r\n a b \n\t\r ", "a b"},
        {"a\t \r\nb", "a\t \r\nb"},
        {"", ""},
        {" \t\r\n", ""},
        {"x", "x"},
        {"\vx\f", "\vx\f"},
        {"  Jane  ", "Jane"},
        {"\xa0x\xa0", "\xa0x\xa0"},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        GuardedBuffer buffer(text, text.size() + 1);
        GuardedBuffer scratch(text.size() + 1);
        TrimBlanks(buffer.data(), scratch.data());
        EXPECT_EQ(buffer.Text(), c.expected) << "text '" << c.text << "'";
        // The scratch buffer starts out as poison, so a zero here shows that the routine itself
        // left it as an empty text.
        EXPECT_EQ(scratch.data()[0], '\0');
        EXPECT_TRUE(buffer.GuardIntact());
        EXPECT_TRUE(scratch.GuardIntact());
    }
}

} // namespace
