// Values as the administration templates take them: stored windows-1252 text shown as UTF-8, and
// texts a template tests with {{#key}}.
#pragma once
#include <kainjow/mustache.hpp>
#include <string>
#include <string_view>

namespace voxserver {

namespace mustache = kainjow::mustache;

// Stored text (windows-1252, the program's code page) as the page shows it (UTF-8).
std::string Shown(std::string_view stored);
// The text, or false when it is empty, so that {{#key}} shows nothing for it.
mustache::data Optional(const std::string& text);

} // namespace voxserver
