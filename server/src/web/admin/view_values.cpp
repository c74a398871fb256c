/*
 * Turns stored text into values for the templates, converting its encoding and mapping an empty
 * string to a false value.
 */
#include "web/admin/view_values.h"

#include "base/windows_1252.h"

namespace voxserver {

std::string Shown(std::string_view stored) {
    return Windows1252ToUtf8(stored);
}

mustache::data Optional(const std::string& text) {
    return text.empty() ? mustache::data(false) : mustache::data(text);
}

} // namespace voxserver
