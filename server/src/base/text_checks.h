// The program's own checks of ZIP codes and e-mail addresses, and its lower-casing, over the
// server's strings: both sides accept the same texts.
#pragma once
#include <string>
#include <string_view>

namespace voxserver {

// Exactly five digits.
bool IsZip5(std::string_view text);
// A lower-case address the program accepts, of at most 127 bytes (the longest it keeps).
bool IsEmailAddress(std::string_view text);
// 'A'-'Z' turned into 'a'-'z', every other byte as it is.
std::string LowerCase(std::string_view text);

} // namespace voxserver
