/*
 * Turns received base64 text into bytes through a lookup table built at compile time. Text with
 * line breaks has to go through RemoveLineBreaks first, because CR and LF are outside the alphabet
 * and make DecodeBase64 return -1.
 */
#include "wire/base64.h"

#include <array>
#include <cstring>

namespace {
constexpr int8_t NotInAlphabet = -1;

// The 6-bit value of every byte; '=' counts as 0 wherever it stands.
constexpr std::array<int8_t, 256> SextetValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(NotInAlphabet);
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(Base64Alphabet[i])] = static_cast<int8_t>(i);
    values['='] = 0;
    return values;
}();
} // namespace

size_t RemoveLineBreaks(char* text, size_t length) {
    size_t kept = 0;
    for (size_t i = 0; i < length; ++i)
        if (text[i] != '\r' && text[i] != '\n')
            text[kept++] = text[i];
    text[kept] = '\0';
    return kept;
}

int64_t DecodeBase64(const char* text, unsigned char* destination, size_t capacity) {
    size_t groups = strlen(text) / 4;
    // Dividing capacity instead of multiplying groups rules out an overflow; a capacity of 8
    // admits 2 groups.
    if (groups == 0 || groups > capacity / 3)
        return -1;
    for (size_t g = 0; g < groups; ++g) {
        uint32_t bits = 0;
        for (size_t i = 0; i < 4; ++i) {
            int8_t value = SextetValues[static_cast<unsigned char>(text[4 * g + i])];
            if (value == NotInAlphabet)
                return -1;
            bits = bits << 6 | static_cast<uint32_t>(value);
        }
        // "TWFu" has the values 19, 22, 5 and 46, so bits is 0x4D616E and the bytes are 4D 61 6E.
        destination[3 * g] = static_cast<unsigned char>(bits >> 16);
        destination[3 * g + 1] = static_cast<unsigned char>(bits >> 8);
        destination[3 * g + 2] = static_cast<unsigned char>(bits);
    }
    // Padding is counted too: "TQ==" gives 3 bytes, 4D 00 00.
    return static_cast<int64_t>(groups * 3);
}
