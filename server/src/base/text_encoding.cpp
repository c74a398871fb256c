/*
 * Checks UTF-8 by hand and converts it through iconv. FirstInvalidUtf8 vets a text before
 * Utf8ToWindows1252 gets it; a character that the conversion then refuses can go to CodePointName
 * to be shown in a message. SequenceLength serves all three.
 */
#include "base/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace voxserver {
namespace {

// The length of the UTF-8 character that lead begins, 0 when lead cannot begin one.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong forms of
    // ASCII, so none of them may lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// Whether the second byte of a sequence keeps it well-formed (no overlong form, no surrogate, no
// code point above U+10FFFF); the later bytes only need to be continuation bytes.
bool SecondByteFits(unsigned char lead, unsigned char second) {
    // After 0xE0 or 0xF0 a lower second byte would be an overlong form; after 0xED a higher one
    // would be a surrogate (ED A0 80 is U+D800); after 0xF4 a higher one would pass U+10FFFF.
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return second >= 0x80 && second <= 0xBF;
    }
}

// Owns one iconv descriptor for the length of a conversion. It cannot be copied, as two owners
// would close the same descriptor twice.
class Converter {
  public:
    // Without a //TRANSLIT suffix, iconv refuses a character it cannot represent and does not put
    // a similar one in its place.
    Converter() : handle_(iconv_open("WINDOWS-1252", "UTF-8")) {}
    ~Converter() {
        if (Ready()) {
            iconv_close(handle_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Ready() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return handle_; }

  private:
    iconv_t handle_;
};

} // namespace

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

size_t FirstInvalidUtf8(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        auto lead = static_cast<unsigned char>(text[at]);
        size_t length = SequenceLength(lead);
        // A character cut off by the end of text is refused here, which also keeps the reads below
        // within text.
        if (length == 0 || at + length > text.size()) {
            return at;
        }
        if (length > 1 && !SecondByteFits(lead, static_cast<unsigned char>(text[at + 1]))) {
            return at;
        }
        for (size_t k = 2; k < length; ++k) {
            if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
                return at;
            }
        }
        at += length;
    }
    return std::string_view::npos;
}

bool Utf8ToWindows1252(std::string_view text, std::string& converted, std::string& character) {
    converted.clear();
    character.clear();
    Converter converter;
    if (!converter.Ready()) {
        character = "(iconv has no windows-1252)";
        return false;
    }
    // Every character takes one byte at most in windows-1252.
    converted.resize(text.size());
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* out = converted.data();
    size_t outLeft = converted.size();
    if (iconv(converter.Handle(), &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) {
        // iconv leaves inLeft counting from the character it stopped at. For "a" followed by
        // U+0100, 3 bytes, inLeft is 2, so at is 1 and character becomes C4 80.
        size_t at = text.size() - inLeft;
        size_t length = std::max<size_t>(1, SequenceLength(static_cast<unsigned char>(text[at])));
        character = text.substr(at, std::min(length, inLeft));
        converted.clear();
        return false;
    }
    // outLeft is the room not used: U+00E9 has 2 bytes in UTF-8 and fills 1, so one is cut off.
    converted.resize(converted.size() - outLeft);
    return true;
}

std::string CodePointName(std::string_view character) {
    if (character.empty()) {
        return "U+0000";
    }
    auto lead = static_cast<unsigned char>(character[0]);
    size_t length = std::min(SequenceLength(lead), character.size());
    // The mask drops the length bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. C4 80 gives 4, then 4 * 64 + 0 = 0x100.
    unsigned long point = length <= 1 ? lead : lead & (0xFFu >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
        point = (point << 6) | (static_cast<unsigned char>(character[k]) & 0x3Fu);
    }
    char name[16];
    std::snprintf(name, sizeof name, "U+%04lX", point);
    return name;
}

} // namespace voxserver
