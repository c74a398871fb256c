#include "base/text_checks.h"

#include <cstring>
#include <vector>

#include "text/text_routines.h"
#include "text/web_text.h"

namespace voxserver {

// The core's routines read zero-terminated texts: a zero byte inside would end the text early
// and let what follows it through unchecked.
bool IsZip5(std::string_view text) {
    return text.find('\0') == std::string_view::npos && CheckZip5(std::string(text).c_str()) == 0;
}

bool IsEmailAddress(std::string_view text) {
    return text.size() < AddressWorkSize && text.find('\0') == std::string_view::npos &&
           CheckEmailFormat(std::string(text).c_str()) == 0;
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    std::vector<char> scratch(lower.size() + 1);
    // Each run between zero bytes is lowered on its own.
    for (size_t start = 0; start <= lower.size(); start += std::strlen(&lower[start]) + 1) {
        LowerCaseCopy(&lower[start], scratch.data());
    }
    return lower;
}

} // namespace voxserver
