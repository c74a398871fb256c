/*
 * Converts between windows-1252 and UTF-8 without iconv. CharacterOf defines the code page for
 * both directions, and its 256 results are distinct, so any byte turned into UTF-8 comes back as
 * itself.
 */
#include "base/windows_1252.h"

#include <cstdint>

namespace voxserver {
namespace {

// The characters of 0x80 to 0x9F; the undefined bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep
// their own value.
constexpr char32_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CharacterOf(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? HighControls[byte - 0x80] : char32_t{byte};
}

// Three bytes are enough, as no character of the code page lies above U+FFFF: 0x20AC becomes E2 82
// AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The next character of text at i (advanced past it); false for a malformed sequence.
bool NextCharacter(std::string_view text, size_t& i, char32_t& c) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    // Leads of four-byte characters get length 0 and are refused too; windows-1252 has none of
    // those characters.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
    if (length == 0 || i + length > text.size()) {
        return false;
    }
    c = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return false;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // i moves only on success; the caller's loop has no other step.
    i += length;
    return true;
}

} // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        AppendUtf8(out, CharacterOf(static_cast<unsigned char>(b)));
    }
    return out;
}

bool Utf8ToWindows1252(std::string_view text, std::string& bytes) {
    bytes.clear();
    for (size_t i = 0; i < text.size();) {
        char32_t c = 0;
        if (!NextCharacter(text, i, c)) {
            return false;
        }
        int found = -1;
        // Searches the code page backwards from the character: C3 A9 decodes to 0xE9, found at
        // byte 0xE9. U+0080 is not found, because byte 0x80 stands for U+20AC.
        for (int b = 0; b < 256 && found < 0; ++b) {
            if (CharacterOf(static_cast<unsigned char>(b)) == c) {
                found = b;
            }
        }
        if (found < 0) {
            // bytes still holds what was converted before the refused character.
            return false;
        }
        bytes += static_cast<char>(found);
    }
    return true;
}

} // namespace voxserver
