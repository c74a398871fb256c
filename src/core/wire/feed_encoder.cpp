/*
 * Builds a feed body in the order in which FeedReader takes it apart. Only the zero bytes mark
 * where texts end, so the order of the appends is itself the format and has to change together
 * with ReadSlot.
 */
#include "wire/feed_encoder.h"

namespace {
void AppendNumber(std::string& out, uint32_t value) {
    // Shifting gives the lowest byte first on any host: 0x01020304 goes out as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>(value >> shift & 0xFF);
}

void AppendText(std::string& out, std::string_view text) {
    // Without a zero byte find returns npos, and substr then takes the whole text.
    out.append(text.substr(0, text.find('\0')));
    out += '\0';
}
} // namespace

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
