// A vote reply of any bytes: the message is found, stripped in a buffer of the size the reply
// framing gives, and cut into the information page's text without writing past either.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "wire/vote_reply.h"
#include "text/web_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> body(new char[size + 1]);
    memcpy(body.get(), data, size);
    body[size] = '\0';
    size_t offset = FindReplyMessage(body.get(), size);
    if (offset == 0)
        return 0;
    size_t length = strlen(body.get() + offset);
    std::unique_ptr<char[]> text(new char[StrippedMessageCapacity(length)]);
    std::unique_ptr<char[]> scratch(new char[length + 1]);
    memcpy(text.get(), body.get() + offset, length + 1);
    StripMarkup(text.get(), scratch.get());
    char page[1024];
    CopyMessageCut(page, sizeof page, text.get());
    return 0;
}
