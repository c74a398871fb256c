/*
 * Checks how the message is located in a vote reply and how it is then cut to fit a fixed
 * destination. The finder returns the offset just past a short first line, or 0 if there is none.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "wire/vote_reply.h"

namespace {
size_t Find(const std::string& body) {
    return FindReplyMessage(body.data(), body.size());
}
} // namespace

TEST(FindReplyMessage, AcceptsAShortStatusLineEndedByCrLf) {
    // The offset is the position of the CR plus 2: 17 characters give 19, the longest line
    // accepted.
    struct Case {
        std::string Body;
        size_t Message;
    } cases[] = {
        {"OK\r\n<p>Thanks</p>", 4},
        {"A\r\nx", 3},
        {std::string(17, 's') + "\r\nmessage", 19},
        {"OK\r\n", 4}, // an empty message
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(c.Body), c.Message) << c.Body;
}

TEST(FindReplyMessage, RefusesEverythingElse) {
    // 0 can stand for refusal because the smallest accepted offset is 3.
    const std::string refused[] = {
        std::string(18, 's') + "\r\nmessage", // a first line of 18 characters
        "OK\rmessage",                        // CR without LF
        "OK\r",                               // CR as the last byte
        "\r\nmessage",                        // an empty first line
        "no line break at all",
        "",
    };
    for (const std::string& body : refused)
        EXPECT_EQ(Find(body), 0u) << body;
}

TEST(FindReplyMessage, LooksOnlyAtTheBytesReceived) {
    const char body[] = "OK\r\nrest";
    EXPECT_EQ(FindReplyMessage(body, 3), 0u); // the LF lies beyond the length
}

TEST(CopyMessageCut, CutsToTheDestinationWithoutALoneCr) {
    char destination[8];
    EXPECT_EQ(CopyMessageCut(destination, sizeof destination, "short"), 5u);
    EXPECT_STREQ(destination, "short");
    EXPECT_EQ(CopyMessageCut(destination, sizeof destination, "1234567890"), 7u);
    EXPECT_STREQ(destination, "1234567");
    // Seven characters would fit, but the seventh is the CR and its LF would be cut off, so the
    // copy stops at 6.
    EXPECT_EQ(CopyMessageCut(destination, sizeof destination, "123456\r\nmore"), 6u);
    EXPECT_STREQ(destination, "123456");
    EXPECT_EQ(CopyMessageCut(destination, sizeof destination, "123456\r"), 7u); // whole, kept
}
