// StripMarkup: the result is no longer than the input plus one byte per lone LF, holds no '<'
// (every '<' begins a dropped tag); a text without markup or '0' CR only gains the CRs.
#include <string>

#include "exact_text.h"
#include "text/web_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = InputText(data, size);
    size_t loneLineFeeds = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            ++loneLineFeeds;
        }
    }
    const size_t bound = text.size() + loneLineFeeds;
    auto buffer = ExactText(text, bound + 1);
    auto scratch = ExactBlock(text.size() + 1);
    StripMarkup(buffer.get(), scratch.get());

    const std::string result(buffer.get());
    FUZZ_CHECK(result.size() <= bound);
    FUZZ_CHECK(result.find('<') == std::string::npos);
    // Without markup and '0' CR pairs, the only change is the CR added before each lone LF.
    if (text.find('<') == std::string::npos && text.find("0\r") == std::string::npos) {
        std::string expected;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
                expected += '\r';
            }
            expected += text[i];
        }
        FUZZ_CHECK(result == expected);
    }
    return 0;
}
