// ExtractStatusToken: the destination fits its size, holds no space, and is the longest prefix
// of the word after the first space that fits.
#include <string>

#include "exact_text.h"
#include "text/web_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t destinationSize = data[0] % 24; // 0 included: nothing may be written at all
    const std::string source = InputText(data + 1, size - 1);
    auto sourceBlock = ExactText(source, source.size() + 1);
    auto destination = ExactBlock(destinationSize);
    ExtractStatusToken(sourceBlock.get(), destination.get(), destinationSize);
    if (destinationSize == 0) {
        return 0;
    }

    const size_t length = strnlen(destination.get(), destinationSize);
    FUZZ_CHECK(length < destinationSize);
    const std::string token(destination.get(), length);
    FUZZ_CHECK(token.find(' ') == std::string::npos);
    std::string word;
    const size_t space = source.find(' ');
    if (space != std::string::npos) {
        word = source.substr(space + 1, source.find(' ', space + 1) - (space + 1));
    }
    FUZZ_CHECK(token == word.substr(0, destinationSize - 1));
    return 0;
}
