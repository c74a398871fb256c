/*
 * Finds where the message starts in a vote's reply, and sizes and fills bounded buffers for its
 * text.
 */
#include "wire/vote_reply.h"

#include <cstring>

size_t FindReplyMessage(const char* body, size_t length) {
    for (size_t position = 0; position < length && position <= ReplyStatusLineLimit; ++position) {
        if (body[position] != '\r')
            continue;
        if (position == 0 || position + 1 >= length || body[position + 1] != '\n')
            return 0;
        // At least 3, so 0 can only mean failure; equals length when nothing follows the LF.
        return position + 2;
    }
    return 0;
}

size_t StrippedMessageCapacity(size_t length) {
    return 2 * length + 1;
}

size_t CopyMessageCut(char* destination, size_t capacity, const char* text) {
    if (capacity == 0)
        return 0;
    size_t length = strnlen(text, capacity - 1);
    // strnlen stopped at the terminator or at capacity - 1, so this byte is nonzero only when text
    // remains.
    bool cut = text[length] != '\0';
    if (cut && length > 0 && text[length - 1] == '\r')
        --length; // its LF did not fit
    memcpy(destination, text, length);
    destination[length] = '\0';
    return length;
}
