/*
 * Steps a multiplicative generator modulo 2147483647 within 32-bit arithmetic; 1 gives 16807, and
 * 0 stays 0.
 */
#include "text/text_routines.h"

uint32_t ParkMillerNext(uint32_t x) {
    int32_t d = 16807 * static_cast<int32_t>(x % 127773) - 2836 * static_cast<int32_t>(x / 127773);
    return static_cast<uint32_t>(d < 0 ? d + 2147483647 : d);
}
