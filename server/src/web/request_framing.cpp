/*
 * Gathers what a request's header fields say about its body's length and turns it into a verdict.
 * Add takes the fields one at a time and keeps counts and disagreements, passing over fields of
 * other names. Refusal reads that state without changing it, so its answer holds once the last
 * field was added.
 */
#include "web/request_framing.h"

#include <cctype>

namespace voxserver {
namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

void RequestFraming::Add(std::string_view name, std::string_view value) {
    if (SameLetters(name, "Content-Length")) {
        std::string_view length = Trimmed(value);
        if (lengths_++ == 0) {
            // A view of the caller's bytes, not a copy: they must stay in place until the last
            // Add.
            firstLength_ = length;
        } else if (length != firstLength_) {
            // Compared as text, so 5 and 05 differ while 5 sent twice is accepted.
            lengthsDiffer_ = true;
        }
    } else if (SameLetters(name, "Transfer-Encoding")) {
        // Only "chunked", once: a list or a second field names another coding as well.
        chunkedAlone_ = encodings_++ == 0 && SameLetters(Trimmed(value), "chunked");
    }
}

int RequestFraming::Refusal() const {
    // Tested before the coding, so an unknown coding beside a Content-Length gets 400, not 501.
    if (lengthsDiffer_ || (encodings_ > 0 && lengths_ > 0)) {
        return 400;
    }
    if (encodings_ > 0 && !chunkedAlone_) {
        return 501;
    }
    return 0;
}

} // namespace voxserver
