// The update body: base64 (RFC 4648 alphabet) in lines of any length, decoding to a 4-byte
// little-endian length L followed by at least L bytes of the program.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr char Base64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Drops every CR and LF of the first length bytes, moving the rest together in place, and
// terminates the result (text needs length + 1 bytes). Returns the new length.
size_t RemoveLineBreaks(char* text, size_t length);

// Decodes the text (up to its terminator) in groups of four characters into destination, three
// bytes a group; '=' counts as 0 wherever it stands; a trailing remainder of one to three
// characters is ignored unexamined. Returns the number of bytes written, or -1 when a character
// of a group is outside the alphabet, there is no complete group, or the groups need more than
// capacity bytes (then nothing is written). destination may be text itself: each group is read
// whole before its three bytes are written.
int64_t DecodeBase64(const char* text, unsigned char* destination, size_t capacity);
