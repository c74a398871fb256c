// NormalizeAddressList keeps, in order, every maximal run of address bytes that is at most 127
// bytes long and an acceptable address once lower-cased, each followed by CR LF; the result
// needs no more than the input's length plus one byte per kept address plus one.
#include <string>
#include <vector>

#include "exact_text.h"
#include "text/web_text.h"

namespace {

std::vector<std::string> ExpectedAddresses(const std::string& text) {
    std::vector<std::string> kept;
    std::string run;
    for (size_t i = 0; i <= text.size(); ++i) {
        const uint32_t folded = i < text.size() ? FoldEmailChar(static_cast<uint8_t>(text[i])) : 0;
        if (folded != 0) {
            run += static_cast<char>(folded);
            continue;
        }
        if (!run.empty() && run.size() < AddressWorkSize && CheckEmailFormat(run.c_str()) == 0) {
            kept.push_back(run);
        }
        run.clear();
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = InputText(data, size);
    const std::vector<std::string> addresses = ExpectedAddresses(text);
    std::string expected;
    for (const std::string& address : addresses) {
        for (char c : address) {
            FUZZ_CHECK(c != '\r' && c != '\n' && !(c >= 'A' && c <= 'Z'));
        }
        expected += address + "\r\n";
    }

    const size_t bound = text.size() + addresses.size() + 1;
    auto buffer = ExactText(text, bound + 1);
    auto scratch = ExactText(text, text.size() + 1);
    NormalizeAddressList(buffer.get(), scratch.get());

    const std::string result(buffer.get());
    FUZZ_CHECK(result.size() <= bound);
    FUZZ_CHECK(result == expected);
    return 0;
}
