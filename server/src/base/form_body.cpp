/*
 * Splits a form body into name and value pairs, cutting at '&' and then at the first '=' while the
 * text is still escaped, so that %26 and %3D remain data. DecodeForm passes both halves to
 * DecodeComponent, which undoes the escapes. After a refusal fields still holds the pairs decoded
 * before the bad piece.
 */
#include "base/form_body.h"

namespace voxserver {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool DecodeComponent(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // A digit beyond the end counts as -1, so a trailing "%4" is refused without reading
            // past text; "%41" gives 4 * 16 + 1 = 65, 'A'.
            int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                return false;
            }
            char decoded = static_cast<char>(high * 16 + low);
            if (decoded == '\0') {
                return false;
            }
            out += decoded;
            i += 2;
        } else if (c == '\0') {
            return false;
        } else {
            out += c;
        }
    }
    return true;
}

} // namespace

bool DecodeForm(std::string_view body, std::vector<FormField>& fields, std::string& error) {
    fields.clear();
    while (!body.empty()) {
        size_t end = body.find('&');
        std::string_view piece = body.substr(0, end);
        body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
        if (piece.empty()) {
            continue;
        }
        size_t equals = piece.find('=');
        // An empty value passes ("a="), and later '=' signs belong to the value: "a=b=c" gives
        // "b=c".
        if (equals == std::string_view::npos || equals == 0) {
            error = "a form field is written name=value";
            return false;
        }
        // Empty pieces were skipped above and do not count towards the limit.
        if (fields.size() == FormFieldMax) {
            error = "too many form fields";
            return false;
        }
        FormField field;
        if (!DecodeComponent(piece.substr(0, equals), field.name) ||
            !DecodeComponent(piece.substr(equals + 1), field.value) || field.name.empty()) {
            error = "a malformed escape in the form";
            return false;
        }
        fields.push_back(std::move(field));
    }
    return true;
}

} // namespace voxserver
