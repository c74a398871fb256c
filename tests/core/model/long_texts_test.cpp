// The long texts: the beginnings that other texts and the help pages refer to, the terms' plain
// text form, and the sizes that the buffers and painted rectangles of the pages allow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/long_texts.h"

namespace {

struct NamedText {
    const char* name;
    const char* text;
};

constexpr NamedText AllTexts[] = {
    {"TermsText", TermsText},
    {"InstallInvitation", InstallInvitation},
    {"TermsNote", TermsNote},
    {"ContactExplanation", ContactExplanation},
    {"WelcomeText", WelcomeText},
    {"EnterContactsText", EnterContactsText},
    {"ConnectionMessage", ConnectionMessage},
    {"DonationAppeal", DonationAppeal},
    {"AllVotedTitle", AllVotedTitle},
    {"AllVotedText", AllVotedText},
    {"FirstRunText", FirstRunText},
    {"FirstActionWelcomeText", FirstActionWelcomeText},
    {"FirstActionEasyText", FirstActionEasyText},
    {"RightsLine", RightsLine},
};

struct Beginning {
    const char* name;
    const char* text;
    const char* begins;
};

const Beginning Beginnings[] = {
    {"TermsText", TermsText, "TERMS AND CONDITIONS\r\n"},
    {"InstallInvitation", InstallInvitation, "Thank you for participating in Narvel."},
    {"TermsNote", TermsNote,
     "For your convenience, this is the End User License Agreement (\"The EULA\")associated "
     "with the use of this program."},
    {"ContactExplanation", ContactExplanation,
     "This is what will be sent to your members of Congress."},
    {"WelcomeText", WelcomeText, "Welcome to the Voxtally program."},
    {"ConnectionMessage", ConnectionMessage, "No available connection to the internet.\r\n\r\n"},
    {"DonationAppeal", DonationAppeal,
     "Narvel provides this program to you and all our services for no charge."},
    {"AllVotedText", AllVotedText, "Thank you for your diligent participation."},
    {"FirstRunText", FirstRunText,
     "\r\n\r\nIf this is your first time using the program, it will now fetch the latest action "
     "pages for the \"Current Priority Actions\" submenu."},
    {"FirstActionWelcomeText", FirstActionWelcomeText,
     "We want the Voxtally program to be welcome on your system."},
    {"FirstActionEasyText", FirstActionEasyText, "Wasn't that easy!"},
};

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// How many lines word wrapping makes of a text in a column holding perColumn characters, for
// a painted text whose rectangle is given in characters rather than pixels.
int WrappedLines(std::string_view text, size_t perColumn) {
    int count = 0;
    for (std::string_view paragraph : Lines(text)) {
        size_t used = 0;
        ++count;
        size_t at = 0;
        while (at < paragraph.size()) {
            size_t blank = paragraph.find(' ', at);
            size_t end = blank == std::string_view::npos ? paragraph.size() : blank;
            size_t word = end - at;
            if (word > 0) {
                if (used > 0 && used + 1 + word > perColumn) {
                    ++count;
                    used = 0;
                }
                used += (used > 0 ? 1 : 0) + word;
            }
            at = end + 1;
        }
    }
    return count;
}

} // namespace

TEST(LongTexts, BeginAsQuoted) {
    for (const Beginning& expected : Beginnings) {
        EXPECT_EQ(std::string_view(expected.text).substr(0, strlen(expected.begins)),
                  expected.begins)
            << expected.name;
    }
    EXPECT_STREQ(AllVotedTitle, "Please Visit Our Website For More Things To Do");
    EXPECT_STREQ(EnterContactsText,
                 "Please start by entering the contact information you will be using for your "
                 "submissions.\r\n\r\nJust fill in this form and click on \"Add / Update\".  Your "
                 "email address should then appear \r\nhighlighted in the listbox \"You're set to "
                 "submit as\" in the lower left.");
}

TEST(LongTexts, LinesEndWithCarriageReturnAndLineFeed) {
    for (const NamedText& named : AllTexts) {
        std::string_view text = named.text;
        for (size_t at = 0; at < text.size(); ++at) {
            if (text[at] == '\n') {
                EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << named.name << " at " << at;
            }
            if (text[at] == '\r') {
                EXPECT_TRUE(at + 1 < text.size() && text[at + 1] == '\n')
                    << named.name << " at " << at;
            }
        }
    }
}

TEST(LongTexts, TermsArePlainTextOfAbout22Kilobytes) {
    std::string_view terms = TermsText;
    EXPECT_GE(terms.size(), 21000u);
    EXPECT_LE(terms.size(), 23000u);
    EXPECT_TRUE(terms.ends_with("\r\n"));
    // Each paragraph is one line: the terms box wraps it to its own width.
    for (std::string_view line : Lines(terms)) {
        EXPECT_FALSE(line.starts_with(' ') || line.ends_with(' ')) << line;
        for (char c : line) {
            EXPECT_TRUE(c >= ' ' && c <= '~') << "not plain text in: " << line;
        }
    }
}

TEST(LongTexts, TermsHaveTwentyOneNumberedSectionsInOrder) {
    std::vector<int> numbers;
    for (std::string_view line : Lines(TermsText)) {
        size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
            ++digits;
        }
        if (digits == 0 || digits >= line.size() || line[digits] != '.') {
            continue;
        }
        numbers.push_back(std::stoi(std::string(line.substr(0, digits))));
        // A heading: the number, a blank and an upper-case title.
        ASSERT_GT(line.size(), digits + 2) << line;
        EXPECT_EQ(line[digits + 1], ' ') << line;
        for (char c : line.substr(digits + 2)) {
            EXPECT_FALSE(c >= 'a' && c <= 'z') << line;
        }
    }
    std::vector<int> expected;
    for (int number = 1; number <= 21; ++number) {
        expected.push_back(number);
    }
    EXPECT_EQ(numbers, expected);
}

TEST(LongTexts, TermsCoverWhatTheProgramDoesAndHowToRemoveIt) {
    std::string terms;
    for (std::string_view line : Lines(TermsText)) {
        terms += line;
        terms += ' '; // phrases may be wrapped across lines
    }
    for (const char* phrase :
         {"Narvel", "\"Add/Remove Programs\"", "\"Voxtally\"", "ZIP code", "members of Congress",
          "newspaper", "friends", "consent", "\"Email Us\"", "NO WARRANTY",
          "LIMITATION OF LIABILITY", "GOVERNING LAW", "start each time you log on"}) {
        EXPECT_NE(terms.find(phrase), std::string::npos) << phrase;
    }
}

TEST(LongTexts, InformationPageTextsFitTheirBuffer) {
    // Both are copied into the 1,024-byte information text; the donation appeal must also end
    // above the donation buttons, eight lines below the text's top.
    EXPECT_LT(strlen(AllVotedText), 1000u);
    EXPECT_LT(strlen(DonationAppeal), 1000u);
    EXPECT_LE(WrappedLines(DonationAppeal, 80), 8);
    EXPECT_LE(WrappedLines(AllVotedText, 80), 16);
}

TEST(LongTexts, FirstRunTextFitsAfterTheLongestConfirmation) {
    // "Contact information for %s has been updated." with a 127-character address, then the
    // first-run text, in a 1,024-byte message.
    size_t confirmation = strlen("Contact information for  has been updated.") + 127;
    EXPECT_LT(confirmation + strlen(FirstRunText), 1024u);
}

TEST(LongTexts, PaintedColumnsHoldTheirTexts) {
    // Verdana of 15 pixels averages about 7 pixels a character: the installation and terms
    // notes have a column of 215 x 365 pixels (30 characters, 24 lines), the contact page's
    // explanation 555 pixels (79 characters) with about six lines above the first label.
    EXPECT_LE(WrappedLines(InstallInvitation, 30), 24);
    EXPECT_LE(WrappedLines(TermsNote, 30), 24);
    EXPECT_LE(WrappedLines(ContactExplanation, 79), 6);
    EXPECT_EQ(strchr(RightsLine, '\n'), nullptr);
    EXPECT_LE(strlen(RightsLine), 80u);
}
