#include "model/honorifics.h"

const char* const Honorifics[HonorificCount] = {"Mr.", "Mrs.", "Ms.", "Miss", "Dr."};

const char* HonorificText(const char* hon) {
    // Bytes below '0', the terminator included, wrap to large values.
    unsigned digit = static_cast<unsigned char>(hon[0]) - '0';
    return digit < HonorificCount ? Honorifics[digit] : "";
}
