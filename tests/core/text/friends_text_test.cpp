/*
 * Checks the steps that prepare a list of addresses: reducing 16-bit text to plain bytes, counting
 * candidate runs, and sizing the block from that count. The last test chains them as a caller
 * must: the count feeds NormalizedCapacity, and NormalizeAddressList then rewrites the text inside
 * a block of that size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "text/friends_text.h"
#include "text/web_text.h"

TEST(KeepEvenBytes, TurnsSixteenBitTextIntoPlainText) {
    // The zero pair before 'd' becomes a space instead of ending the text, so what follows it is
    // kept.
    char wide[] = {'a', 0, '@', 0, 'b', 0, '.', 0, 'c', 0, 0, 0, 'd', 0};
    EXPECT_EQ(KeepEvenBytes(wide, sizeof wide), 7u);
    EXPECT_STREQ(wide, "a@b.c d");
}

TEST(KeepEvenBytes, RoundsAnOddLengthUp) {
    char text[] = "abcde";
    EXPECT_EQ(KeepEvenBytes(text, 5), 3u);
    EXPECT_STREQ(text, "ace");
    // Even length 0 needs one writable byte, for the terminator.
    char empty[1] = {'x'};
    EXPECT_EQ(KeepEvenBytes(empty, 0), 0u);
    EXPECT_STREQ(empty, "");
}

TEST(CountAddressCandidates, CountsRunsOfAddressBytes) {
    EXPECT_EQ(CountAddressCandidates(""), 0u);
    EXPECT_EQ(CountAddressCandidates(" ,;<>"), 0u);
    // A run needs no '@' to count: Jo, Ann and the two addresses make four.
    EXPECT_EQ(CountAddressCandidates("Jo Ann (user@example.com); b@c.d"), 4u);
    EXPECT_EQ(CountAddressCandidates("a@b.c"), 1u);
}

TEST(NormalizedCapacity, RefusesSizesThatWouldWrap) {
    // The capacity is length + candidates + 2, here 11 + 2 + 2. The next two sums come to SIZE_MAX
    // + 1, and 0 reports that.
    EXPECT_EQ(NormalizedCapacity(11, 2), 15u);
    EXPECT_EQ(NormalizedCapacity(SIZE_MAX - 1, 0), 0u);
    EXPECT_EQ(NormalizedCapacity(10, SIZE_MAX - 11), 0u);
}

// The list is cleaned in a block of exactly the capacity: the sanitizers catch a byte written
// past it.
TEST(NormalizedCapacity, HoldsWhatNormalizeAddressListWrites) {
    const std::string inputs[] = {
        "a@b.c d@e.f",
        "a@b.c",
        "x@y.z,x@y.z,x@y.z,x@y.z,x@y.z",
        "\"Jo\" <JO@EXAMPLE.COM>, b@c.d;e@f.g",
        "a@b.c\r\nd@e.f\r\n",
        "no address here",
        "",
        std::string(300, 'a') + "@b.c",
    };
    for (const std::string& input : inputs) {
        size_t capacity = NormalizedCapacity(input.size(), CountAddressCandidates(input.c_str()));
        std::unique_ptr<char[]> text(new char[capacity]);
        std::unique_ptr<char[]> scratch(new char[input.size() + 1]);
        memcpy(text.get(), input.c_str(), input.size() + 1);
        NormalizeAddressList(text.get(), scratch.get());
        EXPECT_LT(strlen(text.get()), capacity) << input;
    }
}
