// The program's texts are windows-1252 bytes; exports in JSON carry them as UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace voxserver {

// Every byte becomes one character: the code page's letters, and the five bytes it leaves
// undefined as the C1 controls of their value, so that FromUtf8 gives the same bytes back.
std::string Windows1252ToUtf8(std::string_view bytes);
// The inverse; false when the text holds a character the code page has no byte for.
bool Utf8ToWindows1252(std::string_view text, std::string& bytes);

} // namespace voxserver
