// Sizes and shapes of the friends' address texts before NormalizeAddressList and SortUniqueLines.
#pragma once
#include <cstddef>

// Runs of address bytes in text: at least as many as the addresses NormalizeAddressList keeps,
// and so the lines SortUniqueLines then sees.
size_t CountAddressCandidates(const char* text);

// Room NormalizeAddressList needs for a text of length bytes with that many candidates:
// one byte per address plus one, and the terminator. 0 when it would not fit in a size_t.
size_t NormalizedCapacity(size_t length, size_t candidates);

// Keeps the bytes at even offsets of data (length bytes), each zero byte among them turned into
// a space, and terminates the result: 16-bit little-endian text becomes plain text. data needs
// length + 1 bytes. Returns the new length, length / 2 rounded up.
size_t KeepEvenBytes(char* data, size_t length);
