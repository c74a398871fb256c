// Any bytes as a TSTInfo: never a read outside them, and what is read lies inside them.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "wire/time_stamp_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TimeStampInfo info;
    if (ReadTimeStampInfo(data, size, info)) {
        FUZZ_CHECK(info.Hash >= data && info.Hash + info.HashSize <= data + size);
        FUZZ_CHECK(info.HashAlgorithm >= data &&
                   info.HashAlgorithm + info.HashAlgorithmSize <= data + size);
        FUZZ_CHECK(info.Month >= 1 && info.Month <= 12 && info.Day >= 1 && info.Day <= 31);
    }
    return 0;
}
