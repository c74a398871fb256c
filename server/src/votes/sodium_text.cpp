/*
 * Starts libsodium on first use and writes bytes as hexadecimal text.
 */
#include "votes/sodium_text.h"

#include <sodium.h>

namespace voxserver {

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string HexOf(const unsigned char* bytes, size_t size) {
    // One character more for the NUL that sodium_bin2hex writes, dropped below.
    std::string hex(2 * size + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

} // namespace voxserver
