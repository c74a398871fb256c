/*
 * Sizes the buffer for address normalising and thins 16-bit text to bytes.
 */
#include "text/friends_text.h"

#include <cstdint>

#include "text/web_text.h"

size_t CountAddressCandidates(const char* text) {
    size_t runs = 0;
    bool inRun = false;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        bool addressByte = FoldEmailChar(*c) != 0;
        if (addressByte && !inRun)
            ++runs;
        inRun = addressByte;
    }
    return runs;
}

size_t NormalizedCapacity(size_t length, size_t candidates) {
    // Subtracting from SIZE_MAX keeps the test itself from wrapping.
    if (length > SIZE_MAX - 2 || candidates > SIZE_MAX - 2 - length)
        return 0;
    return length + candidates + 2;
}

size_t KeepEvenBytes(char* data, size_t length) {
    size_t kept = 0;
    // Works in place because kept never passes offset; length 5 keeps bytes 0, 2 and 4.
    for (size_t offset = 0; offset < length; offset += 2)
        data[kept++] = data[offset] ? data[offset] : ' ';
    data[kept] = '\0';
    return kept;
}
