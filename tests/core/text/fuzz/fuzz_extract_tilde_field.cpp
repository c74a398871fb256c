// ExtractTildeField: the destination (sized to the source) holds no '~' and is exactly the
// field of that number, empty for a number past the last field.
#include <string>

#include "exact_text.h"
#include "text/text_routines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int32_t index = static_cast<int32_t>(data[0] % 20) - 2; // a few negative numbers too
    const std::string source = InputText(data + 1, size - 1);
    auto sourceBlock = ExactText(source, source.size() + 1);
    auto destination = ExactBlock(source.size() + 1);
    ExtractTildeField(destination.get(), sourceBlock.get(), index);

    const std::string field(destination.get());
    FUZZ_CHECK(field.size() <= source.size());
    FUZZ_CHECK(field.find('~') == std::string::npos);
    std::string expected;
    int32_t number = 0;
    size_t start = 0;
    for (;;) {
        const size_t tilde = source.find('~', start);
        if (number == index) {
            expected = source.substr(start, tilde == std::string::npos ? tilde : tilde - start);
            break;
        }
        if (tilde == std::string::npos) {
            break;
        }
        ++number;
        start = tilde + 1;
    }
    FUZZ_CHECK(field == expected);
    return 0;
}
