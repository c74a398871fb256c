// Friends' text of any bytes, cleaned and sorted as the program does, in blocks of exactly the
// sizes the program gives them: the text's length, its candidates and a line table of candidates
// plus one. The promises: an address-book file's 16-bit text becomes its even bytes; there are
// never more addresses than candidates; the capacity holds the cleaned list; and the result is
// the set of the cleaned list's lines, ascending, each once (a reference model of both steps).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/exact_text.h"
#include "text/friends_text.h"
#include "text/web_text.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t cr = text.find('\r'); cr != std::string::npos && cr + 1 < text.size();
         cr = text.find('\r', start)) {
        lines.push_back(text.substr(start, cr - start));
        start = cr + 2;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> input(new char[size + 1]);
    memcpy(input.get(), data, size);
    input[size] = '\0';
    if (size % 2 == 0 && size > 0 && data[0] == 0xFF) { // address-book files too
        const size_t kept = KeepEvenBytes(input.get(), size);
        FUZZ_CHECK(kept == (size + 1) / 2);
        for (size_t i = 0; i < kept; ++i)
            FUZZ_CHECK(input[i] == (data[2 * i] == 0 ? ' ' : static_cast<char>(data[2 * i])));
        FUZZ_CHECK(input[kept] == '\0');
    }
    const std::string text(input.get());
    const size_t length = text.size();
    const size_t candidates = CountAddressCandidates(input.get());
    const size_t capacity = NormalizedCapacity(length, candidates);
    FUZZ_CHECK(capacity >= length + candidates + 1);
    auto list = ExactText(text, capacity);
    auto scratch = ExactBlock(capacity);
    std::unique_ptr<char*[]> lines(new char*[candidates + 1]);
    NormalizeAddressList(list.get(), scratch.get());
    const std::string cleaned(list.get());
    FUZZ_CHECK(cleaned.size() < capacity);
    const std::vector<std::string> addresses = Lines(cleaned);
    FUZZ_CHECK(addresses.size() <= candidates);
    std::string joined;
    for (const std::string& address : addresses) {
        FUZZ_CHECK(CheckEmailFormat(address.c_str()) == 0);
        joined += address + "\r\n";
    }
    FUZZ_CHECK(joined == cleaned); // nothing but addresses, each ended by CR LF

    SortUniqueLines(list.get(), scratch.get(), lines.get());
    std::string expected;
    for (const std::string& address : std::set<std::string>(addresses.begin(), addresses.end()))
        expected += address + "\r\n";
    FUZZ_CHECK(std::string(list.get()) == expected);
    return 0;
}
