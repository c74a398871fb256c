// SortUniqueLines: a text without CR stays as it is; otherwise the result is never longer, each
// line ends in CR LF, the lines are strictly ascending (so unique), they are exactly the distinct
// complete lines of the input, and a second run changes nothing.
#include <set>
#include <string>
#include <vector>

#include "exact_text.h"
#include "text/text_routines.h"
#include "text/web_text.h"

namespace {

// The complete lines of text: each ends at a CR that the byte after it (its LF) follows.
std::vector<std::string> CompleteLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            continue;
        }
        if (i + 1 == text.size()) {
            break;
        }
        lines.push_back(text.substr(start, i - start));
        ++i;
        start = i + 1;
    }
    return lines;
}

std::string Sort(const std::string& text) {
    const size_t lines = CompleteLines(text).size();
    auto buffer = ExactText(text, text.size() + 1);
    auto scratch = ExactBlock(text.size() + 1);
    std::unique_ptr<char*[]> table(new char*[lines + 1]);
    SortUniqueLines(buffer.get(), scratch.get(), table.get());
    return std::string(buffer.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = InputText(data, size);
    const std::string result = Sort(text);
    FUZZ_CHECK(result.size() <= text.size());
    if (text.find('\r') == std::string::npos) {
        FUZZ_CHECK(result == text);
        return 0;
    }

    const std::vector<std::string> inputLines = CompleteLines(text);
    const std::set<std::string> distinct(inputLines.begin(), inputLines.end());
    std::vector<std::string> outputLines;
    size_t start = 0;
    while (start < result.size()) {
        const size_t cr = result.find('\r', start);
        FUZZ_CHECK(cr != std::string::npos && cr + 1 < result.size() && result[cr + 1] == '\n');
        outputLines.push_back(result.substr(start, cr - start));
        start = cr + 2;
    }
    for (size_t i = 1; i < outputLines.size(); ++i) {
        FUZZ_CHECK(CompareText(outputLines[i - 1].c_str(), outputLines[i].c_str()) == 1);
    }
    FUZZ_CHECK(std::set<std::string>(outputLines.begin(), outputLines.end()) == distinct);
    FUZZ_CHECK(Sort(result) == result);
    return 0;
}
