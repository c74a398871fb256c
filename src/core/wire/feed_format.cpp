/*
 * Reads a feed body front to back through one moving position, so ReadHeader has to run before the
 * ReadSlot calls, and each slot starts where the one before it ended. All bytes come through
 * ByteAt, whose bounds check lets a shortened feed read as zeros.
 */
#include "wire/feed_format.h"

unsigned char FeedReader::ByteAt(size_t position) const {
    return position < length_ ? data_[position] : 0;
}

uint32_t FeedReader::ReadNumber() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(ByteAt(position_ + i)) << (8 * i);
    position_ += 4;
    return value;
}

unsigned char FeedReader::ReadText(char* field, size_t capacity) {
    size_t copied = 0;
    unsigned char last = 0;
    // Past the end every byte reads as zero, so the loop ends there at the latest.
    for (unsigned char byte; (byte = ByteAt(position_)) != 0; ++position_) {
        // The + 1 keeps room for the terminator. With capacity 4, "ABCDE" leaves "ABC" in field,
        // yet last ends as 'E'.
        if (copied + 1 < capacity)
            field[copied++] = static_cast<char>(byte);
        last = byte;
    }
    field[copied] = '\0';
    ++position_; // its zero byte
    return last;
}

FeedHeader FeedReader::ReadHeader() {
    position_ += FeedTagSize;
    FeedHeader header;
    header.AlertFlag = ReadNumber();
    header.UpdateSize = ReadNumber();
    header.ActionCount = ReadNumber();
    return header;
}

void FeedReader::ReadSlot(ActionSlot& slot, uint8_t (&checks)[RecipientTotal]) {
    slot.Reserved = ReadNumber();
    ReadText(slot.QuestionCode);
    ReadText(slot.Title);
    ReadText(slot.Text);
    // The mark is the last byte as sent, even where the field cut it off. An empty entry gives 0 -
    // 48, stored as 208.
    for (int k = 0; k < RecipientTotal; ++k)
        checks[k] = static_cast<uint8_t>(ReadText(slot.Recipients[k]) - '0');
    ReadText(slot.Link);
}

uint32_t FeedSlotsToRead(uint32_t actionCount) {
    if (actionCount < 1)
        return 1;
    return actionCount < FeedMaxSlots ? actionCount : FeedMaxSlots;
}
