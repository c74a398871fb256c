// A vote reply of any bytes: the message is found where a reference model of the status line
// says, stripped within the capacity the framing gives, and cut into the information page's text
// as a prefix of the message that fills the page and never ends on a CR whose LF was cut off.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "../text/fuzz/exact_text.h"
#include "text/web_text.h"
#include "wire/vote_reply.h"

namespace {

// The status line: its first CR at position 1..17 of the body, followed by LF.
size_t ExpectedMessageOffset(const std::string& body) {
    const size_t cr = body.find('\r');
    if (cr == std::string::npos || cr == 0 || cr > 17 || cr + 1 >= body.size() ||
        body[cr + 1] != '\n')
        return 0;
    return cr + 2;
}

void CheckCut(const std::string& text, size_t capacity) {
    auto page = ExactBlock(capacity);
    const size_t copied = CopyMessageCut(page.get(), capacity, text.c_str());
    const std::string shown(page.get());
    FUZZ_CHECK(copied == shown.size());
    FUZZ_CHECK(shown.size() < capacity);
    FUZZ_CHECK(text.compare(0, shown.size(), shown) == 0);
    if (text.size() < capacity) {
        FUZZ_CHECK(shown == text); // all of it fits
    } else {
        // Cut: as much as fits, less a CR whose LF would be left behind.
        const bool crBeforeCut = capacity >= 2 && text[capacity - 2] == '\r';
        FUZZ_CHECK(shown.size() == (crBeforeCut ? capacity - 2 : capacity - 1));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    // The framing hands over the text's length; a zero byte inside ends the text.
    const std::string text = InputText(data, size);
    auto body = ExactText(text, text.size() + 1);
    const size_t offset = FindReplyMessage(body.get(), text.size());
    FUZZ_CHECK(offset == ExpectedMessageOffset(text));
    if (offset == 0)
        return 0;

    const std::string message = text.substr(offset);
    size_t loneLineFeeds = 0;
    for (size_t i = 0; i < message.size(); ++i)
        if (message[i] == '\n' && (i == 0 || message[i - 1] != '\r'))
            ++loneLineFeeds;
    const size_t capacity = StrippedMessageCapacity(message.size());
    FUZZ_CHECK(capacity >= message.size() + loneLineFeeds + 1);
    auto stripped = ExactText(message, capacity);
    auto scratch = ExactBlock(message.size() + 1);
    StripMarkup(stripped.get(), scratch.get());
    const std::string result(stripped.get());
    FUZZ_CHECK(result.size() < capacity);
    FUZZ_CHECK(result.find('<') == std::string::npos);

    CheckCut(result, 1024);
    if (!raw.empty())
        CheckCut(result, 1 + raw[0] % 64u); // small pages too
    return 0;
}
