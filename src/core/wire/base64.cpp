#include "wire/base64.h"

#include <array>
#include <cstring>

namespace {
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t NotInAlphabet = -1;

// The 6-bit value of every byte; '=' counts as 0 wherever it stands.
constexpr std::array<int8_t, 256> SextetValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(NotInAlphabet);
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(Alphabet[i])] = static_cast<int8_t>(i);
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
        destination[3 * g] = static_cast<unsigned char>(bits >> 16);
        destination[3 * g + 1] = static_cast<unsigned char>(bits >> 8);
        destination[3 * g + 2] = static_cast<unsigned char>(bits);
    }
    return static_cast<int64_t>(groups * 3);
}

std::string EncodeBase64(const unsigned char* data, size_t length, size_t lineLength) {
    std::string plain;
    plain.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        size_t present = length - i < 3 ? length - i : 3;
        uint32_t bits = static_cast<uint32_t>(data[i]) << 16;
        if (present > 1)
            bits |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (present > 2)
            bits |= data[i + 2];
        plain += Alphabet[bits >> 18 & 63];
        plain += Alphabet[bits >> 12 & 63];
        plain += present > 1 ? Alphabet[bits >> 6 & 63] : '=';
        plain += present > 2 ? Alphabet[bits & 63] : '=';
    }
    if (lineLength == 0)
        return plain;
    std::string lines;
    for (size_t at = 0; at < plain.size(); at += lineLength) {
        if (at != 0)
            lines += "\r\n";
        lines.append(plain, at, lineLength);
    }
    return lines;
}
