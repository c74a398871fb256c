// Counts in the operator's messages: "1 office", "2 offices", "1 address", "3 addresses".
#pragma once
#include <string>
#include <string_view>

namespace voxserver {

// many: the plural when it is not one + "s".
inline std::string Counted(size_t n, std::string_view one, std::string_view many = {}) {
    std::string text = std::to_string(n) + " ";
    if (n == 1) {
        return text.append(one);
    }
    return many.empty() ? text.append(one).append("s") : text.append(many);
}

} // namespace voxserver
