// Decoding of application/x-www-form-urlencoded bodies and queries, strictly: a malformed
// escape, a field without '=', an empty name or a zero byte makes the whole body malformed.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace voxserver {

struct FormField {
    std::string name;
    std::string value;
};

inline constexpr size_t FormFieldMax = 64;

// '+' decodes to a blank (browsers send it; the program encodes a blank as %20). Empty pieces
// between '&' are skipped.
bool DecodeForm(std::string_view body, std::vector<FormField>& fields, std::string& error);

} // namespace voxserver
