/*
 * Encodes the bytes as one padded base64 line and, unless lineLength is 0, cuts that line into
 * pieces joined by CR LF, with none after the last piece.
 */
#include "wire/base64_encoder.h"

#include <cstdint>

#include "wire/base64.h"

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
        // The single byte 4D makes bits 0x4D0000, which gives "TQ" and then "==".
        plain += Base64Alphabet[bits >> 18 & 63];
        plain += Base64Alphabet[bits >> 12 & 63];
        plain += present > 1 ? Base64Alphabet[bits >> 6 & 63] : '=';
        plain += present > 2 ? Base64Alphabet[bits & 63] : '=';
    }
    if (lineLength == 0)
        return plain;
    std::string lines;
    for (size_t at = 0; at < plain.size(); at += lineLength) {
        if (at != 0)
            lines += "\r\n";
        // append stops at the end of plain, so the last line may be shorter.
        lines.append(plain, at, lineLength);
    }
    return lines;
}
