#include "text/web_text.h"

#include <algorithm>
#include <cstring>

#include "text/text_routines.h"

namespace {

// The program's candidate buffer; a single one serves every call (one thread, not re-entered).
char addressWork[AddressWorkSize];

bool IsLowerAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsUrlSafe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '@';
}

} // namespace

uint32_t FoldEmailChar(uint32_t c) {
    const uint32_t byte = c & 0xFF;
    if (byte >= 'A' && byte <= 'Z') {
        return byte + 0x20;
    }
    if (IsLowerAlnum(static_cast<unsigned char>(byte)) || byte == '@' || byte == '.' ||
        byte == '-' || byte == '_') {
        return byte;
    }
    return 0;
}

int CheckEmailFormat(const char* text) {
    // 0 nothing yet, 1 name, 2 '@', 3 domain, 4 '.' after the domain, 5 a label after that dot.
    int state = 0;
    for (; *text != '\0'; ++text) {
        const auto c = static_cast<unsigned char>(*text);
        if (IsLowerAlnum(c)) {
            if (state == 0 || state == 2 || state == 4) {
                ++state;
            }
        } else if (c == '-' || c == '_') {
            continue;
        } else if (c == '.') {
            if (state == 3) {
                state = 4;
            }
        } else if (c == '@' && state == 1) {
            state = 2;
        } else {
            return 1;
        }
    }
    return state == 5 ? 0 : 1;
}

int CheckZip5(const char* text) {
    for (int i = 0; i < 5; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return 1;
        }
    }
    return text[5] == '\0' ? 0 : 1;
}

// A candidate longer than the working buffer's 127 bytes is dropped whole: a cut address would
// be a different address, and the rest of the run must not come back as a candidate of its own.
void NormalizeAddressListWith(char* text, char* scratch, char (&work)[AddressWorkSize]) {
    strcpy(scratch, text);
    text[0] = '\0';
    char* out = text;
    const char* in = scratch;
    while (*in != '\0') {
        uint32_t folded = FoldEmailChar(static_cast<unsigned char>(*in++));
        if (folded == 0) {
            continue;
        }
        size_t length = 0;
        bool tooLong = false;
        for (;;) {
            if (length < AddressWorkSize - 1) {
                work[length++] = static_cast<char>(folded);
            } else {
                tooLong = true;
            }
            if (*in == '\0') {
                break;
            }
            folded = FoldEmailChar(static_cast<unsigned char>(*in++));
            if (folded == 0) {
                break;
            }
        }
        work[length] = '\0';
        if (!tooLong && CheckEmailFormat(work) == 0) {
            memcpy(out, work, length);
            out += length;
            *out++ = '\r';
            *out++ = '\n';
            *out = '\0';
        }
    }
}

void NormalizeAddressList(char* text, char* scratch) {
    NormalizeAddressListWith(text, scratch, addressWork);
}

// A CR that is the text's last byte has no LF to take with it; what stands before it is not a
// complete line and is discarded, so the result stays no longer than the input.
void SortUniqueLines(char* text, char* scratch, char** lineTable) {
    if (strchr(text, '\r') == nullptr) {
        return;
    }
    strcpy(scratch, text);
    size_t count = 0;
    char* lineStart = scratch;
    for (char* p = scratch; *p != '\0'; ++p) {
        if (*p != '\r') {
            continue;
        }
        *p = '\0';
        if (p[1] == '\0') {
            break;
        }
        lineTable[count++] = lineStart;
        *++p = '\0';
        lineStart = p + 1;
    }

    // Ascending by CompareText, then each run of equal lines written once: the result of an
    // exchange sort that removes duplicates, in n log n comparisons, so that a friends file of
    // many thousand lines cannot freeze the window. Sorting the table in place allocates nothing.
    std::sort(lineTable, lineTable + count,
              [](const char* a, const char* b) { return CompareText(a, b) == 1; });
    for (size_t i = 1; i < count; ++i) {
        if (CompareText(lineTable[i - 1], lineTable[i]) == 0) {
            lineTable[i - 1] = nullptr;
        }
    }

    char* out = text;
    for (size_t i = 0; i < count; ++i) {
        if (lineTable[i] == nullptr) {
            continue;
        }
        const size_t length = strlen(lineTable[i]);
        memcpy(out, lineTable[i], length);
        out += length;
        *out++ = '\r';
        *out++ = '\n';
    }
    *out = '\0';
}

// A '0' CR at the very end drops both and stops at the terminator, having no LF to drop.
void StripMarkup(char* text, char* scratch) {
    strcpy(scratch, text);
    text[0] = '\0';
    char* out = text;
    const char* in = scratch;
    while (*in != '\0') {
        const char c = *in;
        if (c == '<') {
            const char* close = strchr(in, '>');
            if (close == nullptr) {
                break;
            }
            in = close + 1;
        } else if (c == '0' && in[1] == '\r') {
            in += in[2] == '\0' ? 2 : 3;
        } else if (c == '\n' && (in == scratch || in[-1] != '\r')) {
            *out++ = '\r';
            *out++ = '\n';
            ++in;
        } else {
            *out++ = c;
            ++in;
        }
    }
    *out = '\0';
}

void UrlEncode(char* destination, const char* source) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (; *source != '\0'; ++source) {
        const auto c = static_cast<unsigned char>(*source);
        if (IsUrlSafe(c)) {
            *destination++ = static_cast<char>(c);
        } else {
            *destination++ = '%';
            *destination++ = digits[c >> 4];
            *destination++ = digits[c & 0xF];
        }
    }
    *destination = '\0';
}

int32_t FindHttpBody(const char* buffer, int32_t length) {
    if (length < 4 || memcmp(buffer, "HTTP", 4) != 0) {
        return 0;
    }
    for (int32_t i = 4; i <= length - 4; ++i) {
        if (buffer[i] == '\r' && buffer[i + 1] == '\n' && buffer[i + 2] == '\r' &&
            buffer[i + 3] == '\n') {
            return i + 4;
        }
    }
    return 0;
}

// A longer word keeps its first destinationSize - 1 bytes. With room for four bytes or more a cut
// word still compares with "399" as the whole word would.
void ExtractStatusToken(const char* source, char* destination, size_t destinationSize) {
    if (destinationSize == 0) {
        return;
    }
    destination[0] = '\0';
    const char* space = strchr(source, ' ');
    if (space == nullptr) {
        return;
    }
    size_t length = 0;
    for (const char* in = space + 1; *in != '\0' && *in != ' '; ++in) {
        if (length + 1 < destinationSize) {
            destination[length++] = *in;
        } else {
            break;
        }
    }
    destination[length] = '\0';
}
