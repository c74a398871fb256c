/*
 * Runs a table of product name and version pairs through IsNewerReleaseOfThisProgram and compares
 * each answer with the expected one.
 */
#include <gtest/gtest.h>

#include "model/release.h"

TEST(Release, OnlyANewerVersionOfThisProgramIsARelease) {
    struct Case {
        const char* ProductName;
        const char* Version;
        bool Newer;
    };
    // The answers follow text order against 1.09, not numeric order: "1.090" is newer because it
    // is longer. The name must match exactly, case and trailing space included, and a null on
    // either side gives false.
    const Case cases[] = {
        {"Voxtally", "1.10", true},   {"Voxtally", "1.1", true},    {"Voxtally", "2", true},
        {"Voxtally", "1.090", true},  {"Voxtally", "1.09", false},  {"Voxtally", "1.08", false},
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
