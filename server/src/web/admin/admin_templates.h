// The administration's templates and style sheet, the files of server/templates/admin built
// into the program (embed_templates.cmake), so that a server never serves pages of another
// version than its own.
#pragma once
#include <string_view>

namespace voxserver {

// The text of the file name ("layout.mustache", "admin.css"); "" when there is none.
std::string_view AdminTemplate(std::string_view name);

} // namespace voxserver
