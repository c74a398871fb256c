// UrlEncode: the result uses only the safe bytes and '%' with two upper-case hexadecimal digits,
// is at most three bytes per input byte, and decodes back to the input.
#include <string>

#include "exact_text.h"
#include "text/web_text.h"

namespace {

bool IsSafe(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '@';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source = InputText(data, size);
    auto sourceBlock = ExactText(source, source.size() + 1);
    auto destination = ExactBlock(3 * source.size() + 1);
    UrlEncode(destination.get(), sourceBlock.get());

    const std::string encoded(destination.get());
    FUZZ_CHECK(encoded.size() <= 3 * source.size());
    std::string decoded;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            FUZZ_CHECK(IsSafe(encoded[i]));
            decoded += encoded[i];
            continue;
        }
        FUZZ_CHECK(i + 2 < encoded.size());
        const int high = HexValue(encoded[i + 1]);
        const int low = HexValue(encoded[i + 2]);
        FUZZ_CHECK(high >= 0 && low >= 0);
        const char byte = static_cast<char>(high * 16 + low);
        FUZZ_CHECK(!IsSafe(byte));
        decoded += byte;
        i += 2;
    }
    FUZZ_CHECK(decoded == source);
    return 0;
}
