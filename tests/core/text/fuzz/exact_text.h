// Helpers shared by the fuzz targets of the text routines: texts in heap blocks of exactly the
// promised size, so AddressSanitizer reports any byte written or read past them, and the check
// that stops the run with a message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_check.h"

// A heap block of exactly size bytes.
inline std::unique_ptr<char[]> ExactBlock(size_t size) {
    return std::unique_ptr<char[]>(new char[size]);
}

// The fuzz input up to its first zero byte: the text a routine would see.
inline std::string InputText(const uint8_t* data, size_t size) {
    const void* zero = memchr(data, 0, size);
    const size_t length =
        zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
    return std::string(reinterpret_cast<const char*>(data), length);
}

// text in a heap block of exactly room bytes (room > text.size()).
inline std::unique_ptr<char[]> ExactText(const std::string& text, size_t room) {
    std::unique_ptr<char[]> block = ExactBlock(room);
    memcpy(block.get(), text.c_str(), text.size() + 1);
    return block;
}

inline bool IsBlankByte(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}
