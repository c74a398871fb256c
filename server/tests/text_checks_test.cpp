/*
 * Tables of inputs and expected answers fix which strings IsZip5 and IsEmailAddress accept, and
 * which bytes LowerCase changes.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/text_checks.h"

namespace voxserver {
namespace {

using namespace std::string_literals;

// The s suffix keeps the embedded NUL, where a plain literal would end at it and pass "62704"
// instead. In "627\0004" the octal escape takes three digits, so the text is 627, NUL, 4: five
// bytes, which a check of length alone would accept.
TEST(TextChecks, ZipCodesAreFiveDigits) {
    const struct {
        std::string text;
        bool zip5;
    } cases[] = {
        {"62704", true},     {"00501", true},       {"6270", false}, {"627044", false},
        {"6270a", false},    {"62704-1234", false}, {"", false},     {" 62704", false},
        {"62704\0"s, false}, {"627\0004"s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsZip5(c.text), c.zip5) << c.text;
    }
}

TEST(TextChecks, AddressesAreTheProgramsLowerCaseOnes) {
    std::string longest = std::string(115, 'a') + "@example.org"; // 127 bytes
    const struct {
        std::string text;
        bool address;
    } cases[] = {
        {"ann@example.org", true},
        {"ann.lee-x_y@mail.example.org", true},
        {longest, true},
        {"a" + longest, false}, // 128 bytes
        {"Ann@example.org", false},
        {"ann@example", false},
        {"ann example.org", false},
        {"", false},
        {"ann@example.org\0evil@example.org"s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsEmailAddress(c.text), c.address) << c.text;
    }
}

TEST(TextChecks, LowerCaseTurnsOnlyAsciiCapitals) {
    EXPECT_EQ(LowerCase("Ann.LEE@Example.ORG"), "ann.lee@example.org");
    // '[' directly follows 'Z' in ASCII and 0xC4 lies above ASCII, so both must come back
    // unchanged.
    EXPECT_EQ(LowerCase("AT-LARGE [Z] \xC4"), "at-large [z] \xC4");
    EXPECT_EQ(LowerCase("AB\0CD"s), "ab\0cd"s);
    EXPECT_EQ(LowerCase(""), "");
}

} // namespace
} // namespace voxserver
