// The encodings of an operator's text files: UTF-8, as public data comes, and windows-1252, the
// program's code page, which is what the server stores and sends. Conversion is glibc's iconv.
#pragma once
#include <string>
#include <string_view>

namespace voxserver {

bool IsAscii(std::string_view text);
// The offset of the first byte that does not begin a well-formed UTF-8 character (overlong
// forms, surrogates and code points above U+10FFFF are not), or npos when text is UTF-8.
size_t FirstInvalidUtf8(std::string_view text);

// Converts UTF-8 text to windows-1252. When a character has no windows-1252 form, false with
// character set to its UTF-8 bytes; text must be well-formed UTF-8.
bool Utf8ToWindows1252(std::string_view text, std::string& converted, std::string& character);
// "U+0100", the code point of a UTF-8 character.
std::string CodePointName(std::string_view character);

} // namespace voxserver
