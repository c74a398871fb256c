// TrimBlanks: no blank at either end, nothing else changed (the result is the input between its
// first and last non-blank bytes), and a second run changes nothing.
#include <string>

#include "exact_text.h"
#include "text/text_routines.h"

namespace {

std::string Trim(const std::string& text) {
    auto buffer = ExactText(text, text.size() + 1);
    auto scratch = ExactBlock(text.size() + 1);
    TrimBlanks(buffer.get(), scratch.get());
    FUZZ_CHECK(scratch[0] == '\0');
    return std::string(buffer.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = InputText(data, size);
    const std::string result = Trim(text);
    if (!result.empty()) {
        FUZZ_CHECK(!IsBlankByte(result.front()) && !IsBlankByte(result.back()));
    }
    const size_t first = text.find_first_not_of("\t\n\r ");
    const std::string expected =
        first == std::string::npos
            ? std::string()
            : text.substr(first, text.find_last_not_of("\t\n\r ") - first + 1);
    FUZZ_CHECK(result == expected);
    FUZZ_CHECK(Trim(result) == result);
    return 0;
}
