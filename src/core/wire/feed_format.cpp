#include "wire/feed_format.h"

namespace {
void AppendNumber(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>(value >> shift & 0xFF);
}

void AppendText(std::string& out, std::string_view text) {
    out.append(text.substr(0, text.find('\0')));
    out += '\0';
}
} // namespace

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
    for (int k = 0; k < RecipientTotal; ++k)
        checks[k] = static_cast<uint8_t>(ReadText(slot.Recipients[k]) - '0');
    ReadText(slot.Link);
}

uint32_t FeedSlotsToRead(uint32_t actionCount) {
    if (actionCount < 1)
        return 1;
    return actionCount < FeedMaxSlots ? actionCount : FeedMaxSlots;
}

std::string EncodeFeed(const FeedHeader& header, const FeedSlotText* slots, size_t slotCount,
                       std::string_view tag) {
    std::string out(tag.substr(0, FeedTagSize));
    out.resize(FeedTagSize, '\0');
    AppendNumber(out, header.AlertFlag);
    AppendNumber(out, header.UpdateSize);
    AppendNumber(out, header.ActionCount);
    for (size_t i = 0; i < slotCount; ++i) {
        const FeedSlotText& slot = slots[i];
        AppendNumber(out, slot.Reserved);
        AppendText(out, slot.QuestionCode);
        AppendText(out, slot.Title);
        AppendText(out, slot.Text);
        for (std::string_view entry : slot.Recipients)
            AppendText(out, entry);
        AppendText(out, slot.Link);
    }
    return out;
}
