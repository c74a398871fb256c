/*
 * Strips the line breaks, decodes the body and splits the result into length field and program.
 * update.Program points into decoded, so that buffer has to outlive update.
 */
#include "wire/update_body.h"

#include "wire/base64.h"

UpdateDecoding DecodeUpdateBody(char* body, size_t length, unsigned char* decoded, size_t capacity,
                                uint32_t updateSize, DecodedUpdate& update) {
    RemoveLineBreaks(body, length);
    int64_t count = DecodeBase64(body, decoded, capacity);
    // Covers -1 as well as a single group, whose 3 bytes cannot hold L.
    if (count < 4)
        return UpdateDecoding::Failed;
    // The bytes 00 10 00 00 give 4096.
    update.Length = static_cast<uint32_t>(decoded[0]) | static_cast<uint32_t>(decoded[1]) << 8 |
                    static_cast<uint32_t>(decoded[2]) << 16 |
                    static_cast<uint32_t>(decoded[3]) << 24;
    update.Program = decoded + 4;
    update.Available = static_cast<size_t>(count) - 4;
    return update.Length <= updateSize ? UpdateDecoding::Done : UpdateDecoding::TooLarge;
}
