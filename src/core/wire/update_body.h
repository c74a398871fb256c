// The program update's body: base64 in lines of any length, decoding to the length field L
// (four bytes, least significant first) and the program bytes after it.
#pragma once
#include <cstddef>
#include <cstdint>

struct DecodedUpdate {
    const unsigned char* Program; // in the decoding buffer
    size_t Available;             // decoded bytes after the length field
    uint32_t Length;              // L
};

enum class UpdateDecoding {
    Failed,   // not base64, or no complete length field
    TooLarge, // L larger than the download itself could be (the file would only be zeros)
    Done,
};

// Removes the line breaks of the body's first length bytes in place (body needs length + 1
// bytes), decodes it into decoded (capacity bytes) and reads the length field, which may be at
// most updateSize, the size the feed announced.
UpdateDecoding DecodeUpdateBody(char* body, size_t length, unsigned char* decoded, size_t capacity,
                                uint32_t updateSize, DecodedUpdate& update);
