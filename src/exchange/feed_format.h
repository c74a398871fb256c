// The action feed on the wire: an 8-byte tag whose first byte is 'D' or 'd', three 32-bit
// little-endian numbers (AlertFlag, UpdateSize, ActionCount), then slot records of a 32-bit
// Reserved number and seven zero-terminated texts (QuestionCode, Title, Text, five Recipients
// entries, Link), back to back, with no overall length.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "actions/action_slots.h"

struct FeedHeader {
    uint32_t AlertFlag;
    uint32_t UpdateSize;
    uint32_t ActionCount;
};

// Reads a received feed body. Nothing is read outside [data, data + length): bytes past the end
// read as zero, so missing texts come out empty and missing numbers 0. Texts longer than their
// field are cut to it, and the reading position still moves past the whole text.
class FeedReader {
  public:
    FeedReader(const unsigned char* data, size_t length);
    FeedHeader ReadHeader();
    // Reads the next slot record into slot; checks[k] := last byte of recipient k minus '0'
    // (as the byte arithmetic gives it: an empty entry gives 0 - '0').
    void ReadSlot(ActionSlot& slot, uint8_t checks[RecipientTotal]);
    size_t Position() const { return position_; }

  private:
    uint32_t ReadNumber();
    // Copies the text at the position into field (capacity bytes), returns the text's last byte.
    unsigned char ReadText(char* field, size_t capacity);
    const unsigned char* data_;
    size_t length_;
    size_t position_ = 0;
};

// How many slot records ApplyFeed reads for an announced ActionCount: at least one, at most six.
uint32_t FeedSlotsToRead(uint32_t actionCount);

// One slot as the organisation publishes it; texts of any length (the program cuts them).
struct FeedSlotText {
    uint32_t Reserved = 0;
    std::string_view QuestionCode, Title, Text;
    std::string_view Recipients[RecipientTotal];
    std::string_view Link;
};

// Encodes a feed body. tag must be 8 bytes (the default is "DVOXFEED"); texts must hold no zero
// byte.
std::string EncodeFeed(const FeedHeader& header, const FeedSlotText* slots, size_t slotCount,
                       std::string_view tag = "DVOXFEED");
