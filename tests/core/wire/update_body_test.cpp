// The update's body: base64 in lines, the length field, and the program bytes after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "wire/update_body.h"

namespace {

TEST(UpdateBodyDecoding, ReadsTheLengthFieldAndTheProgramAfterIt) {
    struct Case {
        const char* Body;
        uint32_t UpdateSize;
        UpdateDecoding Expected;
        uint32_t Length;
        std::string Program; // the decoded bytes after the length field; '=' decodes as zeros
    };
    using namespace std::string_literals;
    const Case cases[] = {
        // 05 00 00 00 "abcde"
        {"BQAAAGFiY2Rl", 5, UpdateDecoding::Done, 5, "abcde"},
        {"BQAA\r\nAGFi\r\nY2Rl\r\n", 5, UpdateDecoding::Done, 5, "abcde"},
        {"BQ\nAAAG\rFiY2Rl", 100, UpdateDecoding::Done, 5, "abcde"},
        // 01 02 03 04: the least significant byte first
        {"AQIDBA==", 0xFFFFFFFFu, UpdateDecoding::Done, 0x04030201u, "\0\0"s},
        // 03 00 00 00 "abcdef": more bytes than L, and the padding's zeros
        {"AwAAAGFiY2RlZg==", 3, UpdateDecoding::Done, 3, "abcdef\0\0"s},
        // 0A 00 00 00 "ab": L over the announced size
        {"CgAAAGFi", 9, UpdateDecoding::TooLarge, 10, "ab"},
        {"BQAAAGFiY2Rl", 4, UpdateDecoding::TooLarge, 5, "abcde"},
        // no complete length field, or not base64
        {"BQAA", 5, UpdateDecoding::Failed, 0, {}},
        {"", 5, UpdateDecoding::Failed, 0, {}},
        {"\r\n\r\n", 5, UpdateDecoding::Failed, 0, {}},
        {"BQAA AGFi", 5, UpdateDecoding::Failed, 0, {}},
        {"<html>not base64</html>", 5, UpdateDecoding::Failed, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Body);
        std::string body = c.Body;
        std::vector<unsigned char> decoded(64, 0xEE);
        DecodedUpdate update{};
        UpdateDecoding result = DecodeUpdateBody(body.data(), body.size(), decoded.data(),
                                                 decoded.size(), c.UpdateSize, update);
        EXPECT_EQ(result, c.Expected);
        if (result == UpdateDecoding::Failed)
            continue;
        EXPECT_EQ(update.Length, c.Length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(update.Program), update.Available),
                  c.Program);
        EXPECT_EQ(update.Program, decoded.data() + 4);
    }
}

TEST(UpdateBodyDecoding, NothingIsDecodedPastTheBuffer) {
    std::string body = "BQAAAGFiY2Rl"; // nine bytes
    std::vector<unsigned char> decoded(8, 0xEE);
    DecodedUpdate update{};
    EXPECT_EQ(DecodeUpdateBody(body.data(), body.size(), decoded.data(), decoded.size(), 5, update),
              UpdateDecoding::Failed);
}

} // namespace
