/*
 * Byte-string helpers that keep no state between calls. Those that write text take no buffer size,
 * so the caller must provide enough room beforehand. LowerCaseCopy and TrimBlanks copy the text to
 * the caller's scratch buffer first, then rebuild it in place from there.
 */
#include "text/text_routines.h"

#include <cstring>

namespace {

bool IsLetterOrDigit(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

// Schrage's method: 16807 * 127773 + 2836 == 2^31 - 1, so both products stay below 2^31 and the
// signed 32-bit arithmetic is exact on every target.
uint32_t ParkMillerNext(uint32_t x) {
    constexpr uint32_t quotient = 127773;
    const int32_t hi = static_cast<int32_t>(x / quotient);
    const int32_t lo = static_cast<int32_t>(x % quotient);
    // For x = 127773, hi is 1 and lo is 0, so d is -2836 and the correction below makes it
    // 2147480811. An x of 0 stays 0.
    int32_t d = 16807 * lo - 2836 * hi;
    if (d < 0) {
        d += 2147483647;
    }
    return static_cast<uint32_t>(d);
}

int IsBlank(uint32_t c) {
    const uint32_t byte = c & 0xFF;
    return byte == '\t' || byte == '\n' || byte == '\r' || byte == ' ' ? 1 : 0;
}

int32_t CompareText(const char* first, const char* second) {
    const auto* a = reinterpret_cast<const unsigned char*>(first);
    const auto* b = reinterpret_cast<const unsigned char*>(second);
    for (;; ++a, ++b) {
        if (*a != *b) {
            // The sign is the reverse of strcmp's: "a" against "b" gives 1. A text that is a
            // prefix of the other sorts first, because its terminator is the lowest byte.
            return *a < *b ? 1 : -1;
        }
        if (*a == '\0') {
            return 0;
        }
    }
}

void FormatHex32(uint32_t value, char* destination) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 8; ++i) {
        // Shifts run from 28 down to 0, highest digit first, so 0x1A becomes "0000001A".
        destination[i] = digits[(value >> (28 - 4 * i)) & 0xF];
    }
    destination[8] = '\0';
}

void KeepAlnumSpace(char* destination, const char* source) {
    for (; *source != '\0'; ++source) {
        const auto c = static_cast<unsigned char>(*source);
        if (IsLetterOrDigit(c) || c == ' ') {
            *destination++ = *source;
        }
    }
    *destination = '\0';
}

// Index 1 of "a~b~c" gives "b". Empty fields count too, and a negative index matches no field,
// leaving an empty text.
void ExtractTildeField(char* destination, const char* source, int32_t index) {
    int32_t field = 0;
    for (; *source != '\0'; ++source) {
        if (*source == '~') {
            ++field;
        } else if (field == index) {
            *destination++ = *source;
        }
    }
    *destination = '\0';
}

void ZeroFill(void* buffer, uint32_t count) {
    memset(buffer, 0, count);
}

uint32_t CopyCounting(char* destination, const char* source) {
    const size_t length = strlen(source);
    // The extra byte is the terminator, so an empty source still copies and reports 1.
    memcpy(destination, source, length + 1);
    return static_cast<uint32_t>(length + 1);
}

void LowerCaseCopy(char* text, char* scratch) {
    strcpy(scratch, text);
    char* out = text;
    for (const char* in = scratch; *in != '\0'; ++in) {
        const char c = *in;
        *out++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
    }
    *out = '\0';
}

void TrimBlanks(char* text, char* scratch) {
    strcpy(scratch, text);
    text[0] = '\0';
    const char* in = scratch;
    while (*in != '\0' && IsBlank(static_cast<unsigned char>(*in))) {
        ++in;
    }
    char* out = text;
    char* end = text; // just after the last non-blank byte written
    for (; *in != '\0'; ++in) {
        *out++ = *in;
        // Moving end only on non-blanks keeps inner blanks and cuts trailing ones: " a b " becomes
        // "a b". With blanks alone, end stays at the start and the text becomes empty.
        if (!IsBlank(static_cast<unsigned char>(*in))) {
            end = out;
        }
    }
    *end = '\0';
    scratch[0] = '\0';
}
