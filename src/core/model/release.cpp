#include "model/release.h"

#include <cstring>

#include "model/program_identity.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Compares the numbers of the digit runs at first and second and moves both past them.
int32_t NumberOrder(const char*& first, const char*& second) {
    while (*first == '0')
        ++first;
    while (*second == '0')
        ++second;
    const char* firstEnd = first;
    const char* secondEnd = second;
    while (IsDigit(*firstEnd))
        ++firstEnd;
    while (IsDigit(*secondEnd))
        ++secondEnd;
    // Without leading zeros, the number of more digits is the larger.
    int32_t order = 0;
    if (firstEnd - first != secondEnd - second)
        order = firstEnd - first < secondEnd - second ? -1 : 1;
    for (; order == 0 && first < firstEnd; ++first, ++second) {
        if (*first != *second)
            order = *first < *second ? -1 : 1;
    }
    first = firstEnd;
    second = secondEnd;
    return order;
}

} // namespace

int32_t VersionOrder(const char* first, const char* second) {
    while (*first != '\0' && *second != '\0') {
        if (IsDigit(*first) && IsDigit(*second)) {
            int32_t order = NumberOrder(first, second);
            if (order != 0)
                return order;
            continue;
        }
        const auto a = static_cast<unsigned char>(*first++);
        const auto b = static_cast<unsigned char>(*second++);
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (*first == *second)
        return 0;
    return *first == '\0' ? -1 : 1;
}

bool IsNewerReleaseOfThisProgram(const char* productName, const char* version) {
    if (!productName || !version || strcmp(productName, VOX_PRODUCT_NAME) != 0)
        return false;
    return VersionOrder(version, VOX_PROGRAM_VERSION) == 1;
}
