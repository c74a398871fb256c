// VersionOrder: each version read from a block of exactly its size, and the order is one: the
// same both ways round, every version the same as itself, and transitive.
#include <string>

#include "../text/fuzz/exact_text.h"
#include "model/release.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three versions, each up to a zero byte.
    std::string versions[3];
    size_t at = 0;
    for (std::string& version : versions) {
        version = InputText(data + at, size - at);
        at = std::min(size, at + version.size() + 1);
    }
    std::unique_ptr<char[]> blocks[3];
    for (int k = 0; k < 3; ++k) {
        blocks[k] = ExactText(versions[k], versions[k].size() + 1);
    }
    const char* a = blocks[0].get();
    const char* b = blocks[1].get();
    const char* c = blocks[2].get();
    const int32_t ab = VersionOrder(a, b);
    const int32_t bc = VersionOrder(b, c);
    const int32_t ac = VersionOrder(a, c);
    FUZZ_CHECK(ab >= -1 && ab <= 1);
    FUZZ_CHECK(VersionOrder(b, a) == -ab);
    FUZZ_CHECK(VersionOrder(a, a) == 0);
    if (ab == bc) {
        FUZZ_CHECK(ac == ab);
    }
    if (ab == 0) {
        FUZZ_CHECK(ac == bc);
    }
    return 0;
}
