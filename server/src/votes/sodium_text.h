// libsodium started once for the process, and bytes as the lower-case hexadecimal text that
// tokens travel as.
#pragma once
#include <cstddef>
#include <string>

namespace voxserver {

// False when libsodium cannot start (no source of random bytes).
bool SodiumReady();
std::string HexOf(const unsigned char* bytes, size_t size);

} // namespace voxserver
