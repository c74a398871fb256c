// Friends' text of any bytes, cleaned and sorted in blocks of exactly the sizes the program
// gives them: the text's length, its candidates and a line table of candidates plus one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "text/friends_text.h"
#include "text/web_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> input(new char[size + 1]);
    memcpy(input.get(), data, size);
    input[size] = '\0';
    if (size % 2 == 0 && size > 0 && data[0] == 0xFF) // address-book files too
        KeepEvenBytes(input.get(), size);
    size_t length = strlen(input.get());
    size_t candidates = CountAddressCandidates(input.get());
    size_t capacity = NormalizedCapacity(length, candidates);
    std::unique_ptr<char[]> list(new char[capacity]);
    std::unique_ptr<char[]> scratch(new char[capacity]);
    std::unique_ptr<char*[]> lines(new char*[candidates + 1]);
    memcpy(list.get(), input.get(), length + 1);
    NormalizeAddressList(list.get(), scratch.get());
    SortUniqueLines(list.get(), scratch.get(), lines.get());
    return 0;
}
