// The action feed on the wire: an 8-byte tag whose first byte is 'D' or 'd', three 32-bit
// little-endian numbers (AlertFlag, UpdateSize, ActionCount), then slot records of a 32-bit
// Reserved number and nine zero-terminated texts (QuestionCode, Title, Text, five Recipients
// entries, Link), back to back, with no overall length.
#pragma once
#include <cstddef>
#include <cstdint>

#include "model/action_slots.h"

inline constexpr size_t FeedTagSize = 8;
// At least one slot record is always read, however few are announced.
inline constexpr uint32_t FeedMaxSlots = SlotTotal;

struct FeedHeader {
    uint32_t AlertFlag;
    uint32_t UpdateSize;
    uint32_t ActionCount;
};

// Reads a received feed body from its first byte (the tag). The tag is not looked at: routing
// by its first byte is the caller's business. Nothing is read outside [data, data + length):
// bytes past the end read as zero, so missing texts come out empty and missing numbers 0.
// Texts longer than their field are cut to it, and the reading position still moves past the
// whole text and its zero byte.
class FeedReader {
  public:
    FeedReader(const unsigned char* data, size_t length) : data_(data), length_(length) {}
    // Skips the tag and reads the three numbers.
    FeedHeader ReadHeader();
    // Reads the next slot record into slot. checks[k] := the last byte of recipient entry k as
    // sent, minus '0', in byte arithmetic: 1 for an entry ending in '1' (the only value that
    // means checked); an empty entry gives 0 - '0', which is not 1.
    void ReadSlot(ActionSlot& slot, uint8_t (&checks)[RecipientTotal]);
    // Bytes consumed so far; may run past length when the feed was cut short.
    size_t Position() const { return position_; }

  private:
    unsigned char ByteAt(size_t position) const;
    uint32_t ReadNumber();
    // Copies the text at the position into field, cut to capacity - 1 bytes and terminated;
    // returns the last byte of the whole text as sent (0 for an empty text).
    unsigned char ReadText(char* field, size_t capacity);
    template <size_t N> unsigned char ReadText(char (&field)[N]) { return ReadText(field, N); }
    const unsigned char* data_;
    size_t length_;
    size_t position_ = 0;
};

// How many slot records are read for an announced ActionCount: at least one, at most six.
uint32_t FeedSlotsToRead(uint32_t actionCount);
