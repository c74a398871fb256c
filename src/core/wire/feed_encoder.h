// Encoding of the action feed, for the organisation's server and the tests; the program itself
// only reads feeds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wire/feed_format.h"

// One slot as the organisation publishes it; texts of any length (the program cuts them).
struct FeedSlotText {
    uint32_t Reserved = 0;
    std::string_view QuestionCode, Title, Text;
    std::string_view Recipients[RecipientTotal];
    std::string_view Link;
};

// Encodes a feed body: the tag cut or zero-padded to 8 bytes, the header, then the slotCount
// records as given (whatever ActionCount says). A text ends at its first zero byte, if any, so
// that every record stays well framed.
std::string EncodeFeed(const FeedHeader& header, const FeedSlotText* slots, size_t slotCount,
                       std::string_view tag = "DVOXFEED");
