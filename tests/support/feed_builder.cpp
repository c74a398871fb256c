/*
 * Builds the contents of feeds for tests and turns them into the bytes of a feed body.
 * EncodeTestFeed copies each TestSlot into the encoder's FeedSlotText, adds a header and hands
 * both to EncodeFeed. ActionsFeed fills a feed with numbered slots, which a test can still change
 * before encoding.
 */
#include "support/feed_builder.h"

#include "model/action_slots.h"
#include "wire/feed_encoder.h"

TestSlot ActionSlotNumber(int n) {
    TestSlot slot;
    // Differs from slot to slot (1003 for n = 3), so a value that lands in the wrong slot can be
    // told apart.
    slot.Reserved = static_cast<uint32_t>(1000 + n);
    slot.QuestionCode = "q" + std::to_string(n);
    slot.Title = "Title " + std::to_string(n);
    slot.Text = "Text of action " + std::to_string(n);
    const char* recipients[RecipientTotal] = {"Senators~sen1", "House~hse0", "Newspaper~ppr1",
                                              "Governor~gov0", "Mayor~may0"};
    for (int k = 0; k < RecipientTotal; ++k)
        slot.Recipients[k] = recipients[k];
    slot.Link = "http://example.org/" + std::to_string(n);
    return slot;
}

TestSlot DirectiveSlot(const char* code, const char* title, const char* text, const char* link) {
    TestSlot slot;
    slot.QuestionCode = code;
    slot.Title = title;
    slot.Text = text;
    slot.Link = link;
    return slot;
}

std::string EncodeTestFeed(const TestFeed& feed) {
    std::vector<FeedSlotText> texts;
    for (const TestSlot& slot : feed.Slots) {
        FeedSlotText text;
        text.Reserved = slot.Reserved;
        text.QuestionCode = slot.QuestionCode;
        text.Title = slot.Title;
        text.Text = slot.Text;
        for (int k = 0; k < RecipientTotal; ++k)
            text.Recipients[k] = slot.Recipients[k];
        text.Link = slot.Link;
        texts.push_back(text);
    }
    // A negative ActionCount stands for the real number of slots. Other values, 0 included, go out
    // as they are, so a test can announce 5 actions and send 2.
    FeedHeader header{feed.AlertFlag, feed.UpdateSize,
                      feed.ActionCount < 0 ? static_cast<uint32_t>(feed.Slots.size())
                                           : static_cast<uint32_t>(feed.ActionCount)};
    return EncodeFeed(header, texts.data(), texts.size(), feed.Tag);
}

TestFeed ActionsFeed(int count) {
    TestFeed feed;
    for (int n = 0; n < count; ++n)
        feed.Slots.push_back(ActionSlotNumber(n));
    return feed;
}
