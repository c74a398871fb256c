#include "text/web_address.h"

#include <cstddef>

bool IsWebAddress(const char* text) {
    auto beginsWith = [text](const char* prefix) {
        for (size_t i = 0; prefix[i]; ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) // also stops at the end of a shorter text
                return false;
        }
        return true;
    };
    return beginsWith("http://") || beginsWith("https://");
}
