#include "wire/request_writer.h"

#include <cstring>
#include <limits>

#include "text/web_text.h"

namespace {
// Any 64-bit value in decimal, a '-' first when negative, and the terminator.
constexpr size_t DecimalTextSize = 21;

bool KeptInQueryValue(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '@' ||
           c == '.' || c == '-' || c == '_';
}

// Divides value by ten and returns the remainder, sixteen bits at a time: a 64-bit division would
// bring the runtime's division routines into the 32-bit program.
uint32_t DivideByTen(uint64_t& value) {
    uint64_t quotient = 0;
    uint32_t remainder = 0;
    for (int shift = 48; shift >= 0; shift -= 16) {
        uint32_t part = remainder << 16 | static_cast<uint32_t>(value >> shift & 0xFFFF);
        quotient |= static_cast<uint64_t>(part / 10) << shift;
        remainder = part % 10;
    }
    value = quotient;
    return remainder;
}

size_t FormatUnsigned(char (&destination)[DecimalTextSize], uint64_t value) {
    char reversed[DecimalTextSize];
    size_t length = 0;
    do {
        reversed[length++] = static_cast<char>('0' + DivideByTen(value));
    } while (value != 0);
    for (size_t i = 0; i < length; ++i)
        destination[i] = reversed[length - 1 - i];
    destination[length] = '\0';
    return length;
}

size_t FormatDecimal(char (&destination)[DecimalTextSize], int64_t value) {
    if (value >= 0)
        return FormatUnsigned(destination, static_cast<uint64_t>(value));
    char digits[DecimalTextSize];
    // The magnitude of the most negative value only fits the unsigned type.
    size_t length = FormatUnsigned(digits, 0 - static_cast<uint64_t>(value));
    destination[0] = '-';
    memcpy(destination + 1, digits, length + 1);
    return length + 1;
}
} // namespace

bool RequestWriter::Reserve(size_t length) {
    // One byte always stays free for the terminator.
    if (overflow_ || capacity_ == 0 || length > capacity_ - 1 - used_) {
        overflow_ = true;
        return false;
    }
    return true;
}

void RequestWriter::Append(const char* text, size_t length) {
    if (!text)
        length = 0;
    if (!Reserve(length) || length == 0)
        return;
    memcpy(destination_ + used_, text, length);
    used_ += length;
}

void RequestWriter::Append(const char* text) {
    Append(text, text ? strlen(text) : 0);
}

void RequestWriter::AppendEncoded(const char* text) {
    if (!text)
        return;
    // Byte by byte through UrlEncode itself, so that the set of bytes kept is defined in one
    // place and the encoded text is bounded exactly.
    for (const char* at = text; *at != '\0' && !overflow_; ++at) {
        const char one[2] = {*at, '\0'};
        char encoded[4];
        UrlEncode(encoded, one);
        Append(encoded, strnlen(encoded, sizeof encoded - 1));
    }
}

void RequestWriter::AppendQueryValue(const char* text) {
    if (!text)
        return;
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char* at = text; *at != '\0' && !overflow_; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (KeptInQueryValue(c)) {
            Append(at, 1);
        } else {
            const char encoded[3] = {'%', digits[c >> 4], digits[c & 0xF]};
            Append(encoded, sizeof encoded);
        }
    }
}

void RequestWriter::AppendDecimal(int64_t value) {
    char digits[DecimalTextSize];
    Append(digits, FormatDecimal(digits, value));
}

size_t RequestWriter::Finish() {
    if (capacity_ == 0)
        return 0;
    if (overflow_) {
        destination_[0] = '\0';
        return 0;
    }
    destination_[used_] = '\0';
    return used_;
}

void RequestMeasure::Add(size_t length) {
    // Saturates instead of wrapping, so an absurd input asks for more room than exists.
    size_t room = std::numeric_limits<size_t>::max() - 1 - total_;
    total_ += length < room ? length : room;
}

void RequestMeasure::Append(const char* text) {
    Add(text ? strlen(text) : 0);
}

void RequestMeasure::AppendEncoded(const char* text) {
    size_t length = text ? strlen(text) : 0;
    size_t limit = std::numeric_limits<size_t>::max() / 3;
    Add(length < limit ? 3 * length : std::numeric_limits<size_t>::max());
}

void RequestMeasure::AppendDecimal(int64_t value) {
    char digits[DecimalTextSize];
    Add(FormatDecimal(digits, value));
}
