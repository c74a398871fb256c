// Any bytes as a feed body: the reader stays inside the input, reads one to six slots and never
// leaves a field longer than its width; what it read re-encodes to the same fields.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "wire/feed_encoder.h"
#include "wire/feed_format.h"

namespace {
void Check(bool promise) {
    if (!promise)
        abort();
}

template <size_t N> std::string_view Field(const char (&field)[N]) {
    const void* end = memchr(field, '\0', N);
    Check(end != nullptr); // terminated within the field
    return std::string_view(field, static_cast<const char*>(end) - field);
}

struct Decoded {
    FeedHeader Header;
    uint32_t Count;
    ActionSlot Slots[SlotTotal];
};

void Read(const unsigned char* data, size_t size, Decoded& out) {
    memset(out.Slots, 0xAA, sizeof out.Slots);
    FeedReader reader(data, size);
    out.Header = reader.ReadHeader();
    out.Count = FeedSlotsToRead(out.Header.ActionCount);
    Check(out.Count >= 1 && out.Count <= 6);
    for (uint32_t i = 0; i < out.Count; ++i) {
        uint8_t checks[RecipientTotal];
        size_t before = reader.Position();
        reader.ReadSlot(out.Slots[i], checks);
        Check(reader.Position() >= before + 4 + 9); // the number and nine zero bytes at least
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    // An exact-sized heap copy, so that AddressSanitizer sees any read past the end.
    unsigned char* copy = new unsigned char[size];
    if (size)
        memcpy(copy, data, size);
    Decoded first;
    Read(copy, size, first);
    delete[] copy;

    FeedSlotText texts[SlotTotal];
    for (uint32_t i = 0; i < first.Count; ++i) {
        const ActionSlot& slot = first.Slots[i];
        texts[i].Reserved = slot.Reserved;
        texts[i].QuestionCode = Field(slot.QuestionCode);
        texts[i].Title = Field(slot.Title);
        texts[i].Text = Field(slot.Text);
        for (int k = 0; k < RecipientTotal; ++k)
            texts[i].Recipients[k] = Field(slot.Recipients[k]);
        texts[i].Link = Field(slot.Link);
    }
    std::string again = EncodeFeed(first.Header, texts, first.Count);
    Decoded second;
    Read(reinterpret_cast<const unsigned char*>(again.data()), again.size(), second);
    Check(second.Count == first.Count);
    Check(memcmp(&second.Header, &first.Header, sizeof first.Header) == 0);
    for (uint32_t i = 0; i < first.Count; ++i) {
        const ActionSlot& a = first.Slots[i];
        const ActionSlot& b = second.Slots[i];
        Check(a.Reserved == b.Reserved);
        Check(Field(a.QuestionCode) == Field(b.QuestionCode));
        Check(Field(a.Title) == Field(b.Title));
        Check(Field(a.Text) == Field(b.Text));
        for (int k = 0; k < RecipientTotal; ++k)
            Check(Field(a.Recipients[k]) == Field(b.Recipients[k]));
        Check(Field(a.Link) == Field(b.Link));
    }
    return 0;
}
