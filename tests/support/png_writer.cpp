/*
 * Writes an RGB picture as a PNG file without compressing it. WritePng puts a filter byte before
 * each row, wraps the rows in a zlib stream of stored blocks and packs header and stream with
 * Chunk, which adds length and checksum. The whole file is built in memory and written in one
 * call.
 */
#include "support/png_writer.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
// CRC-32 taken bit by bit, low bit first. The result is returned without the final inversion,
// which Chunk applies.
uint32_t Crc(const unsigned char* data, size_t length, uint32_t crc = 0xFFFFFFFFu) {
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

void Put32(std::vector<unsigned char>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void Chunk(std::vector<unsigned char>& out, const char* type,
           const std::vector<unsigned char>& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length field, so it starts here; the
    // length counts the data alone.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}
} // namespace

bool WritePng(const char* path, const unsigned char* rgb, int width, int height) {
    std::vector<unsigned char> raw;
    size_t row = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        raw.insert(raw.end(), rgb + y * row, rgb + (y + 1) * row);
    }
    // zlib stream of stored blocks, then the Adler-32 of the raw data.
    std::vector<unsigned char> z = {0x78, 0x01};
    // A block's length field has 16 bits, hence at most 65535 bytes: 70000 raw bytes give blocks
    // of 65535 and 4465. The test for empty lets a picture without rows still get the one final
    // block a stream needs.
    for (size_t at = 0; at < raw.size() || raw.empty(); at += 65535) {
        size_t length = raw.size() - at < 65535 ? raw.size() - at : 65535;
        bool last = at + length >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<unsigned char>(length));
        z.push_back(static_cast<unsigned char>(length >> 8));
        // The length is repeated with its bits inverted, low byte first: 4465 is 0x1171 and is
        // stored as 71 11 8E EE.
        z.push_back(static_cast<unsigned char>(~length));
        z.push_back(static_cast<unsigned char>(~length >> 8));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + length);
        if (last)
            break;
    }
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        // Reducing at every step keeps both sums below 65521, so they fit the two 16-bit halves.
        // The bytes 1, 2 give a = 4 and b = 6, stored as 0x00060004.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    FILE* file = fopen(path, "wb");
    if (!file)
        return false;
    bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // too, because buffered data may fail only then.
    return fclose(file) == 0 && written;
}
