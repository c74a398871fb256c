/*
 * Formats into an eight-byte array with poison bytes behind it, then checks the return value, the
 * text and the poison. A text that fits returns its length; a longer one is cut and returns -1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/bounded_text.h"

namespace {

// An 8-byte buffer with poison after it: a write past the buffer shows in the Windows build too.
struct Guarded {
    char text[8];
    char guard[8];
    // This also leaves text without a terminator, so a missing one shows.
    Guarded() { memset(this, 0xEE, sizeof *this); }
    bool GuardIntact() const {
        // The cast matters where char is signed: there the stored byte reads as -18, which never
        // equals the int 0xEE (238).
        for (char c : guard)
            if (c != static_cast<char>(0xEE))
                return false;
        return true;
    }
};

TEST(FormatText, FormatsTheConversionsTheProgramUses) {
    Guarded b;
    EXPECT_EQ(FormatText(b.text, "%d: %s", 3, "ab"), 5);
    EXPECT_STREQ(b.text, "3: ab");
    EXPECT_EQ(FormatText(b.text, "E %ld%%", -42L), 6);
    EXPECT_STREQ(b.text, "E -42%");
    EXPECT_EQ(FormatText(b.text, "%s", ""), 0);
    EXPECT_STREQ(b.text, "");
    EXPECT_TRUE(b.GuardIntact());
}

TEST(FormatText, ATextThatFillsTheBufferExactlyIsKeptWhole) {
    Guarded b;
    EXPECT_EQ(FormatText(b.text, "%s%d", "abcdef", 7), 7);
    EXPECT_STREQ(b.text, "abcdef7");
    EXPECT_TRUE(b.GuardIntact());
}

TEST(FormatText, ALongerTextIsCutTerminatedAndReported) {
    // The first text has eight characters, one too many once the terminator takes its byte.
    const char* longer[] = {"abcdefgh", "abcdefghijklmnopqrstuvwxyz"};
    for (const char* text : longer) {
        Guarded b;
        EXPECT_EQ(FormatText(b.text, "%s", text), -1) << text;
        EXPECT_EQ(std::string(b.text, strnlen(b.text, sizeof b.text)), "abcdefg") << text;
        EXPECT_EQ(b.text[7], '\0') << text;
        EXPECT_TRUE(b.GuardIntact()) << text;
    }
}

} // namespace
