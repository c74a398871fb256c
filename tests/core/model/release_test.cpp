/*
 * Checks by tables of literal pairs how two version texts are ordered, and which product name and
 * version together count as an update. Both tests expect the same number-by-number order; the
 * second adds the name match and null arguments.
 */
#include <gtest/gtest.h>

#include "model/release.h"

TEST(Release, VersionsCompareByTheirNumbers) {
    struct Case {
        const char* Older;
        const char* Newer;
    };
    // Digit runs compare as whole numbers, so 1.1 is older than 1.09 (1 < 9). The twenty-digit
    // pair does not fit 64 bits, so converting to an integer would break it. Where one text ends
    // first, as 1.2 does against 1.2-beta, it is the older.
    const Case cases[] = {
        {"1.9", "1.10"},
        {"9.9", "10.0"},
        {"1.09", "1.10"},
        {"1.1", "1.09"},
        {"2", "10"},
        {"1.2", "1.2.1"},
        {"1.2", "1.2-beta"},
        {"", "0"},
        {"1.9.9", "1.10.0"},
        {"1.0009", "1.10"},
        {"99999999999999999999", "100000000000000000000"},
        {"1.a", "1.b"},
        {"1.2a", "1.2b"},
        {"1.9z", "1.10a"},
        {"1.-", "1.0"},
        {"1.10", "1.10_1"},
        {"0.99", "1.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionOrder(c.Older, c.Newer), -1) << c.Older << " before " << c.Newer;
        EXPECT_EQ(VersionOrder(c.Newer, c.Older), 1) << c.Newer << " after " << c.Older;
    }
    // Leading zeros carry no weight, so neither side of these pairs is older.
    const Case same[] = {
        {"1.09", "1.9"}, {"1.10", "1.10"}, {"007", "7"}, {"1.0", "1.00"}, {"", ""}};
    for (const Case& c : same) {
        EXPECT_EQ(VersionOrder(c.Older, c.Newer), 0) << c.Older << " and " << c.Newer;
        EXPECT_EQ(VersionOrder(c.Newer, c.Older), 0) << c.Newer << " and " << c.Older;
    }
}

// The name must match exactly, case and trailing blank included, and a null argument gives false.
// 1.090 is newer because 90 > 9.
TEST(Release, OnlyANewerVersionOfThisProgramIsARelease) {
    struct Case {
        const char* ProductName;
        const char* Version;
        bool Newer;
    };
    // The running program is 1.09: version 1, 9.
    const Case cases[] = {
        {"Voxtally", "1.10", true},   {"Voxtally", "1.9.1", true},  {"Voxtally", "2", true},
        {"Voxtally", "1.090", true},  {"Voxtally", "10.0", true},   {"Voxtally", "1.09", false},
        {"Voxtally", "1.9", false},   {"Voxtally", "1.1", false},   {"Voxtally", "1.08", false},
        {"Voxtally", "1.0", false},   {"Voxtally", "", false},      {"Voxtally", "0.99", false},
        {"voxtally", "1.10", false},  {"Voxtally ", "1.10", false}, {"Voxtall", "1.10", false},
        {"", "1.10", false},          {"Polltray", "1.10", false},  {nullptr, "1.10", false},
        {"Voxtally", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNewerReleaseOfThisProgram(c.ProductName, c.Version), c.Newer)
            << (c.ProductName ? c.ProductName : "(none)") << " "
            << (c.Version ? c.Version : "(none)");
}
