// Any bytes as an update body: decoding never writes past its capacity, and whatever is
// encoded decodes back to itself (followed by the padding's zero bytes).
#include <cstdlib>
#include <cstring>
#include <string>

#include "wire/base64.h"
#include "wire/base64_encoder.h"

namespace {
void Check(bool promise) {
    if (!promise)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes choose the destination's capacity and the encoder's line length.
    size_t capacity = data[0] * 4u;
    size_t lineLength = data[1] % 80;
    data += 2;
    size_t length = size - 2;

    // As a received body: line breaks removed in place, decoded into an exact-sized block.
    char* text = new char[length + 1];
    memcpy(text, data, length);
    text[length] = '\0';
    size_t kept = RemoveLineBreaks(text, length);
    Check(kept <= length && text[kept] == '\0');
    Check(memchr(text, '\r', kept) == nullptr && memchr(text, '\n', kept) == nullptr);
    unsigned char* out = new unsigned char[capacity ? capacity : 1];
    int64_t decoded = DecodeBase64(text, out, capacity);
    Check(decoded == -1 ||
          (decoded > 0 && decoded % 3 == 0 && static_cast<size_t>(decoded) <= capacity &&
           static_cast<size_t>(decoded) / 3 * 4 <= strlen(text)));
    delete[] out;
    delete[] text;

    // Round trip of the bytes themselves.
    std::string encoded = EncodeBase64(data, length, lineLength);
    std::string body = encoded;
    size_t bodyLength = RemoveLineBreaks(body.data(), body.size());
    Check(bodyLength == (length + 2) / 3 * 4);
    size_t room = bodyLength / 4 * 3;
    unsigned char* back = new unsigned char[room ? room : 1];
    int64_t backLength = DecodeBase64(body.c_str(), back, room);
    if (length == 0) {
        Check(backLength == -1);
    } else {
        Check(backLength == static_cast<int64_t>(room));
        Check(memcmp(back, data, length) == 0);
        for (size_t i = length; i < room; ++i)
            Check(back[i] == 0);
    }
    delete[] back;
    return 0;
}
