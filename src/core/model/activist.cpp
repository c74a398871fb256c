/*
 * Maps a record's honorific digit to its text.
 */
#include "model/activist.h"

const char* HonorificText(const char* hon) {
    static constexpr const char* Honorifics[] = {"Mr.", "Mrs.", "Ms.", "Miss", "Dr."};
    // An empty hon wraps to a huge unsigned value, so the range check rejects it.
    unsigned digit = static_cast<unsigned char>(hon[0]) - '0';
    return digit < 5 ? Honorifics[digit] : "";
}
