/*
 * Encodes feeds with EncodeFeed, or writes the bytes by hand, and checks what FeedReader makes of
 * them, whole, cut short or with texts too long for their fields. A feed is an 8-byte tag, three
 * 32-bit numbers and then the records, each a number and nine texts ended by a zero byte. The
 * reader moves one position forward through all this, so ReadHeader has to come first and the
 * slots follow in order, as many as FeedSlotsToRead allows. Slots are mostly poisoned before
 * reading, so that stale contents cannot pass for a result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wire/feed_encoder.h"
#include "wire/feed_format.h"

namespace {
// The feed in a heap block of exactly its size, so that a read past the end is caught.
struct ExactCopy {
    explicit ExactCopy(const std::string& bytes) : data(bytes.begin(), bytes.end()) {}
    // The reader gets a bare pointer into data, so the tests keep the copy in a variable for as
    // long as they use its reader.
    FeedReader Reader() const { return FeedReader(data.data(), data.size()); }
    std::vector<unsigned char> data;
};

FeedSlotText SampleSlot(int i) {
    // Static, because the slot's texts are string views: views of local strings would dangle once
    // the function returns.
    static const std::string codes[] = {"q101", "q102", "message", "q104", "weblink", "q106"};
    FeedSlotText slot;
    slot.Reserved = 1000u + i;
    slot.QuestionCode = codes[i % 6];
    slot.Title = "Title of action";
    slot.Text = "The text of the action, with\r\nline breaks.";
    // The last byte of an entry is its check state, so these five give 1, 0, 1, 0, 1.
    slot.Recipients[0] = "Senator Ames~sen1~1";
    slot.Recipients[1] = "Senator Bell~sen2~0";
    slot.Recipients[2] = "Rep. Cole~hse~1";
    slot.Recipients[3] = "0~none~0";
    slot.Recipients[4] = "Daily Post~paper~1";
    slot.Link = "http://www.narvel.org/a/101.php";
    return slot;
}

// Every field poisoned, so that a field the reader did not write shows.
ActionSlot Poisoned() {
    ActionSlot slot;
    // 0xAA is not zero, so a text the reader failed to terminate does not look terminated by
    // chance.
    memset(&slot, 0xAA, sizeof slot);
    return slot;
}
} // namespace

TEST(FeedReader, ReadsHeaderNumbersLittleEndianAfterTheTag) {
    const unsigned char bytes[] = {'D',  'x',  'x',  'x',  'x', 'x', 'x', 'x', // tag
                                   0x01, 0x00, 0x00, 0x00,                     // AlertFlag
                                   0x00, 0x10, 0x02, 0x80,                     // UpdateSize
                                   0x09, 0x00, 0x00, 0x00};                    // ActionCount
    FeedReader reader(bytes, sizeof bytes);
    FeedHeader header = reader.ReadHeader();
    EXPECT_EQ(header.AlertFlag, 1u);
    // The bytes 00 10 02 80 read from the low end give 0x80021000. The top bit is set, so the
    // number must be treated as unsigned.
    EXPECT_EQ(header.UpdateSize, 0x80021000u);
    EXPECT_EQ(header.ActionCount, 9u);
    // Eight bytes of tag and three numbers of four bytes.
    EXPECT_EQ(reader.Position(), 20u);
}

TEST(FeedReader, RoundTripsSixSlots) {
    FeedSlotText sent[6];
    for (int i = 0; i < 6; ++i)
        sent[i] = SampleSlot(i);
    std::string wire = EncodeFeed({2, 123456789, 6}, sent, 6);
    ExactCopy copy(wire);
    FeedReader reader = copy.Reader();

    FeedHeader header = reader.ReadHeader();
    EXPECT_EQ(header.AlertFlag, 2u);
    EXPECT_EQ(header.UpdateSize, 123456789u);
    ASSERT_EQ(FeedSlotsToRead(header.ActionCount), 6u);
    for (int i = 0; i < 6; ++i) {
        ActionSlot slot = Poisoned();
        uint8_t checks[RecipientTotal];
        reader.ReadSlot(slot, checks);
        EXPECT_EQ(slot.Reserved, 1000u + i);
        EXPECT_EQ(sent[i].QuestionCode, slot.QuestionCode);
        EXPECT_EQ(sent[i].Title, slot.Title);
        EXPECT_EQ(sent[i].Text, slot.Text);
        for (int k = 0; k < RecipientTotal; ++k)
            EXPECT_EQ(sent[i].Recipients[k], slot.Recipients[k]);
        EXPECT_EQ(sent[i].Link, slot.Link);
        EXPECT_EQ(std::vector<uint8_t>(checks, checks + 5), (std::vector<uint8_t>{1, 0, 1, 0, 1}));
    }
    // Nothing is left over: the six records account for every byte the encoder wrote.
    EXPECT_EQ(reader.Position(), wire.size());
}

TEST(FeedReader, DoesNotLookAtTheTag) {
    FeedSlotText sent = SampleSlot(0);
    for (const char* tag : {"DVOXFEED", "dvoxfeed", "X\0\0\0\0\0\0\0"}) {
        // The length 8 is given explicitly because the last tag contains zero bytes, at which a
        // view made from the pointer alone would end.
        ExactCopy copy(EncodeFeed({1, 77, 1}, &sent, 1, std::string_view(tag, 8)));
        FeedReader reader = copy.Reader();
        FeedHeader header = reader.ReadHeader();
        ActionSlot slot = Poisoned();
        uint8_t checks[RecipientTotal];
        reader.ReadSlot(slot, checks);
        EXPECT_EQ(header.UpdateSize, 77u) << tag;
        EXPECT_STREQ(slot.QuestionCode, "q101") << tag;
    }
}

TEST(FeedReader, CutsOverLongTextsToTheirFieldsAndStaysInStep) {
    struct Case {
        const char* name;
        // Selects the text that this case makes too long, so that one loop serves all four fields.
        std::string_view FeedSlotText::*text;
        // The bytes that are kept, without the terminator.
        size_t width;
    };
    const Case cases[] = {{"QuestionCode", &FeedSlotText::QuestionCode, 15},
                          {"Title", &FeedSlotText::Title, 255},
                          {"Text", &FeedSlotText::Text, 1663},
                          {"Link", &FeedSlotText::Link, 127}};
    for (const Case& c : cases) {
        std::string longText(c.width + 40, 'x');
        // For a width of 15 the text has 55 bytes, with Y at index 14 and Z at index 15.
        longText.replace(c.width - 1, 2, "YZ"); // Y is the last kept byte, Z the first cut
        FeedSlotText sent[2] = {SampleSlot(0), SampleSlot(1)};
        sent[0].*c.text = longText;
        ExactCopy copy(EncodeFeed({0, 0, 2}, sent, 2));
        FeedReader reader = copy.Reader();
        reader.ReadHeader();
        ActionSlot first = Poisoned(), second = Poisoned();
        uint8_t checks[RecipientTotal];
        reader.ReadSlot(first, checks);
        reader.ReadSlot(second, checks);

        // The decoded fields are char arrays of different sizes, so no single member pointer can
        // name them and the field is picked by comparison.
        const char* field = c.text == &FeedSlotText::QuestionCode ? first.QuestionCode
                            : c.text == &FeedSlotText::Title      ? first.Title
                            : c.text == &FeedSlotText::Text       ? first.Text
                                                                  : first.Link;
        EXPECT_EQ(strlen(field), c.width) << c.name;
        EXPECT_EQ(field[c.width - 1], 'Y') << c.name;
        // The next record is read from its own start: the whole long text was skipped.
        EXPECT_EQ(second.Reserved, 1001u) << c.name;
        EXPECT_STREQ(second.QuestionCode, "q102") << c.name;
        EXPECT_STREQ(second.Link, "http://www.narvel.org/a/101.php") << c.name;
    }
}

TEST(FeedReader, CutsAnOverLongRecipientButKeepsItsSentCheckState) {
    FeedSlotText sent = SampleSlot(0);
    // 207 bytes, of which the field keeps 127, all 'r'. The check state must come from the last
    // byte sent, '1'; the last byte kept would give 'r' - '0' = 66.
    std::string entry = std::string(200, 'r') + "~code~1";
    sent.Recipients[2] = entry;
    ExactCopy copy(EncodeFeed({0, 0, 1}, &sent, 1));
    FeedReader reader = copy.Reader();
    reader.ReadHeader();
    ActionSlot slot = Poisoned();
    uint8_t checks[RecipientTotal];
    reader.ReadSlot(slot, checks);
    EXPECT_EQ(strlen(slot.Recipients[2]), 127u);
    EXPECT_EQ(checks[2], 1);
    EXPECT_STREQ(slot.Recipients[3], "0~none~0");
    EXPECT_STREQ(slot.Link, "http://www.narvel.org/a/101.php");
}

TEST(FeedReader, RecipientCheckIsLastByteMinusZeroDigit) {
    struct Case {
        const char* entry;
        uint8_t check;
    };
    // The subtraction wraps within a byte. An empty entry counts as a zero byte and gives 0 - 48,
    // which is 208; the trailing space gives 240 and 0xFF gives 207.
    const Case cases[] = {{"Senator~sen~1", 1},
                          {"Senator~sen~0", 0},
                          {"1", 1},
                          {"x~2", 2},
                          {"", uint8_t(0 - '0')},
                          {"ends in 1 ", uint8_t(' ' - '0')},
                          {"\xFF", uint8_t(0xFF - '0')}};
    for (const Case& c : cases) {
        FeedSlotText sent = SampleSlot(0);
        for (auto& entry : sent.Recipients)
            entry = c.entry;
        ExactCopy copy(EncodeFeed({0, 0, 1}, &sent, 1));
        FeedReader reader = copy.Reader();
        reader.ReadHeader();
        ActionSlot slot = Poisoned();
        uint8_t checks[RecipientTotal];
        reader.ReadSlot(slot, checks);
        for (int k = 0; k < RecipientTotal; ++k)
            EXPECT_EQ(checks[k], c.check) << '"' << c.entry << "\" entry " << k;
    }
    EXPECT_NE(uint8_t(0 - '0'), 1) << "an empty entry must never read as checked";
}

TEST(FeedReader, ReadsEveryPrefixOfAFeedWithoutReadingPastIt) {
    FeedSlotText sent[2] = {SampleSlot(0), SampleSlot(1)};
    std::string wire = EncodeFeed({1, 5000, 2}, sent, 2);
    // Starts with no bytes at all and ends with the whole feed, so the end of input falls once at
    // every position, inside numbers as well as texts.
    for (size_t cut = 0; cut <= wire.size(); ++cut) {
        ExactCopy copy(wire.substr(0, cut));
        FeedReader reader = copy.Reader();
        FeedHeader header = reader.ReadHeader();
        for (uint32_t i = 0; i < FeedSlotsToRead(header.ActionCount); ++i) {
            ActionSlot slot = Poisoned();
            uint8_t checks[RecipientTotal];
            reader.ReadSlot(slot, checks);
            // Every field is a terminated prefix of what was sent.
            EXPECT_EQ(std::string_view(sent[i].Title).substr(0, strlen(slot.Title)), slot.Title);
            // Only as much of the sent text as was read is compared, so a shortened field passes
            // and a wrong or unterminated one does not.
            EXPECT_EQ(std::string_view(sent[i].Link).substr(0, strlen(slot.Link)), slot.Link);
        }
    }
}

TEST(FeedReader, MissingPartsComeOutEmptyAndZero) {
    FeedSlotText sent = SampleSlot(0);
    // The header promises three records but only one is written, and that one is cut as well.
    std::string wire = EncodeFeed({1, 5000, 3}, &sent, 1);
    // Cut in the middle of the Title: "Title of".
    size_t titleAt = wire.find("Title of action");
    // 8 is the length of "Title of", so the input ends inside the text, before its zero byte.
    ExactCopy copy(wire.substr(0, titleAt + 8));
    FeedReader reader = copy.Reader();
    FeedHeader header = reader.ReadHeader();
    EXPECT_EQ(header.ActionCount, 3u);

    ActionSlot slot = Poisoned();
    uint8_t checks[RecipientTotal];
    reader.ReadSlot(slot, checks);
    EXPECT_EQ(slot.Reserved, 1000u);
    EXPECT_STREQ(slot.QuestionCode, "q101");
    EXPECT_STREQ(slot.Title, "Title of");
    EXPECT_STREQ(slot.Text, "");
    EXPECT_STREQ(slot.Recipients[4], "");
    EXPECT_STREQ(slot.Link, "");
    // A missing recipient is an empty entry, whose check state is 208 and so does not read as
    // checked.
    EXPECT_NE(checks[0], 1);

    // Reading on after the end is allowed and must overwrite the poison with zeros and empty
    // texts.
    ActionSlot next = Poisoned();
    reader.ReadSlot(next, checks);
    EXPECT_EQ(next.Reserved, 0u);
    EXPECT_STREQ(next.QuestionCode, "");
    EXPECT_STREQ(next.Title, "");
}

TEST(FeedReader, EmptyBodyReadsAsZeroHeader) {
    // A null pointer goes with length 0, so the reader must not touch it.
    FeedReader reader(nullptr, 0);
    FeedHeader header = reader.ReadHeader();
    EXPECT_EQ(header.AlertFlag, 0u);
    EXPECT_EQ(header.UpdateSize, 0u);
    EXPECT_EQ(header.ActionCount, 0u);
    EXPECT_EQ(FeedSlotsToRead(header.ActionCount), 1u);
}

TEST(FeedSlotsToRead, AtLeastOneAtMostSix) {
    // Each pair is the count in the header and the number of slots to read. The two huge values
    // would be negative as signed numbers and then come out as 1 instead of 6.
    const uint32_t cases[][2] = {{0, 1}, {1, 1}, {2, 2},           {3, 3},          {6, 6},
                                 {7, 6}, {9, 6}, {0x80000000u, 6}, {0xFFFFFFFFu, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(FeedSlotsToRead(c[0]), c[1]) << c[0];
}

TEST(FeedReader, ActionCountNineReadsSixAndIgnoresTheRest) {
    FeedSlotText sent[9];
    for (int i = 0; i < 9; ++i) {
        sent[i] = SampleSlot(i % 6);
        // Samples repeat after six, so the record's own index is put in to tell all nine apart.
        sent[i].Reserved = i;
    }
    std::string wire = EncodeFeed({0, 0, 9}, sent, 9);
    ExactCopy copy(wire);
    FeedReader reader = copy.Reader();
    FeedHeader header = reader.ReadHeader();
    uint32_t toRead = FeedSlotsToRead(header.ActionCount);
    ASSERT_EQ(toRead, 6u);
    ActionSlot slot;
    uint8_t checks[RecipientTotal];
    for (uint32_t i = 0; i < toRead; ++i) {
        reader.ReadSlot(slot, checks);
        EXPECT_EQ(slot.Reserved, i);
    }
    // Three records remain unread; the count in the header does not make the reader skip them.
    EXPECT_LT(reader.Position(), wire.size());
}

TEST(FeedReader, ActionCountZeroStillReadsTheFirstRecord) {
    FeedSlotText sent = SampleSlot(0);
    // The count in the header and the number of records written are separate arguments, which
    // makes this contradictory feed possible.
    ExactCopy copy(EncodeFeed({0, 0, 0}, &sent, 1));
    FeedReader reader = copy.Reader();
    FeedHeader header = reader.ReadHeader();
    ASSERT_EQ(FeedSlotsToRead(header.ActionCount), 1u);
    ActionSlot slot = Poisoned();
    uint8_t checks[RecipientTotal];
    reader.ReadSlot(slot, checks);
    EXPECT_STREQ(slot.QuestionCode, "q101");
    EXPECT_STREQ(slot.Title, "Title of action");
}

TEST(EncodeFeed, PadsTheTagAndEndsTextsAtAZeroByte) {
    FeedSlotText slot;
    // A named string, since the slot keeps only a view of it.
    std::string withZero("ab\0cd", 5);
    slot.QuestionCode = withZero;
    std::string wire = EncodeFeed({1, 2, 3}, &slot, 1, "D");
    // Tag, three header numbers, the record's number, "ab" with its zero byte, and one zero byte
    // for each of the eight empty texts. "cd" must not be written: the reader would take it for
    // the next text and all later ones would shift.
    ASSERT_EQ(wire.size(), 8u + 12u + 4u + 3u + 8u);
    EXPECT_EQ(wire.substr(0, 8), std::string("D\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(wire.substr(8, 4), std::string("\x01\0\0\0", 4));
    // The record starts at 8 + 12 = 20, and its first text follows the 4-byte number.
    EXPECT_EQ(wire.substr(24, 3), std::string("ab\0", 3));
}
