// The reply to a vote: a short status line ended by CR LF, then the server's message in markup.
#pragma once
#include <cstddef>

// The status line may hold at most this many characters before its CR.
inline constexpr size_t ReplyStatusLineLimit = 17;

// Offset of the server's message (the byte after the status line's CR LF), or 0 when the body
// has no short status line: its first CR must stand at position 1..17 and be followed by LF.
size_t FindReplyMessage(const char* body, size_t length);

// Bytes StripMarkup may need for a message of length bytes (one extra per lone LF), terminator
// included.
size_t StrippedMessageCapacity(size_t length);

// Copies text into a destination of capacity bytes, cut to fit, never leaving a CR whose LF was
// cut off. Returns the length copied.
size_t CopyMessageCut(char* destination, size_t capacity, const char* text);
