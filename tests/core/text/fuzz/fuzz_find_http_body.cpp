// FindHttpBody: 0, or an offset within the received length right after the first CR LF CR LF
// that starts at the fifth byte or later of a response beginning "HTTP"; 0 only when there is
// no such sequence. The received bytes may hold zero bytes; the length bounds the search.
#include <string>

#include "exact_text.h"
#include "text/web_text.h"

namespace {

int32_t ExpectedBody(const std::string& received, size_t length) {
    if (length < 4 || received.compare(0, 4, "HTTP") != 0) {
        return 0;
    }
    const size_t at = received.substr(0, length).find("\r\n\r\n", 4);
    return at == std::string::npos ? 0 : static_cast<int32_t>(at + 4);
}

void Check(const std::string& received, size_t length) {
    // The buffer holds the received bytes and a zero byte, and not one byte more.
    auto buffer = ExactBlock(received.size() + 1);
    memcpy(buffer.get(), received.data(), received.size());
    buffer[received.size()] = '\0';
    const int32_t body = FindHttpBody(buffer.get(), static_cast<int32_t>(length));
    FUZZ_CHECK(body >= 0 && static_cast<size_t>(body) <= length);
    if (body != 0) {
        FUZZ_CHECK(body >= 8);
        FUZZ_CHECK(received.compare(static_cast<size_t>(body) - 4, 4, "\r\n\r\n") == 0);
    }
    FUZZ_CHECK(body == ExpectedBody(received, length));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Most inputs should get past the "HTTP" test, so the fuzzer may supply it.
    std::string received(reinterpret_cast<const char*>(data), size);
    if (!received.empty() && received[0] == '!') {
        received.replace(0, 1, "HTTP");
    }
    Check(received, received.size());
    // A shorter length than the bytes held must not let the search look beyond it.
    Check(received, received.size() / 2);
    return 0;
}
