/*
 * Checks how an update body is turned back into bytes, with fixed vectors and with bodies made by
 * EncodeBase64. A body first passes through RemoveLineBreaks, which shortens it in place, and then
 * through DecodeBase64, which turns each four characters into three bytes or returns -1. Padding
 * comes out as zero bytes, so the decoded size can exceed what was encoded; the UpdateBody tests
 * show how the length field in the first four bytes settles the true end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wire/base64.h"
#include "wire/base64_encoder.h"

namespace {
// Removes the line breaks and decodes, as the update does with a received body.
std::vector<unsigned char> Decode(std::string body, int64_t* result = nullptr) {
    // The decoder gets no text length and reads up to the zero byte, so the copy needs a
    // terminator.
    std::vector<char> text(body.begin(), body.end());
    text.push_back('\0');
    RemoveLineBreaks(text.data(), body.size());
    std::vector<unsigned char> decoded(body.size());
    int64_t length = DecodeBase64(text.data(), decoded.data(), decoded.size());
    if (result)
        *result = length;
    // A failure gives an empty vector; the -1 itself is seen only through result.
    decoded.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return decoded;
}

uint32_t LengthField(const std::vector<unsigned char>& decoded) {
    // The lowest byte comes first, and the caller must have at least four bytes. Each is widened
    // before the shift, since a byte of 0x80 or more shifted by 24 would overflow an int.
    return uint32_t(decoded[0]) | uint32_t(decoded[1]) << 8 | uint32_t(decoded[2]) << 16 |
           uint32_t(decoded[3]) << 24;
}
} // namespace

TEST(RemoveLineBreaks, DropsEveryCrAndLfInPlace) {
    char text[] = "AB\r\nCD\rEF\nGH\r\n\r\n";
    EXPECT_EQ(RemoveLineBreaks(text, strlen(text)), 8u);
    EXPECT_STREQ(text, "ABCDEFGH");
    char only[] = "\r\n";
    EXPECT_EQ(RemoveLineBreaks(only, 2), 0u);
    EXPECT_STREQ(only, "");
}

TEST(DecodeBase64, KnownVectors) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    // The expected bytes are given with a length where they contain zeros, which would otherwise
    // end the string. In "=Q==" the '=' counts 0 and 'Q' 16, so the first byte is 0 * 4 + 16 / 16
    // = 1.
    const Case cases[] = {
        {"TWFu", "Man"},
        {"TWE=", std::string("Ma\0", 3)}, // padding decodes as zero bytes
        {"TQ==", std::string("M\0\0", 3)},
        {"=Q==", std::string("\x01\0\0", 3)}, // '=' counts 0 wherever it stands
        {"TWFuTWE", "Man"},                   // the remainder of three is ignored
        {"TWFu!", "Man"},                     // even when it is not base64
        {"+/+/", "\xFB\xFF\xBF"},
    };
    for (const Case& c : cases) {
        unsigned char out[16];
        int64_t length = DecodeBase64(c.text, out, sizeof out);
        ASSERT_EQ(length, static_cast<int64_t>(c.bytes.size())) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), c.bytes) << c.text;
    }
}

TEST(DecodeBase64, Failures) {
    // Either there is no complete group of four or a complete group holds a foreign character. '-'
    // and '_' from the URL variant of base64 are foreign too.
    for (const char* text : {"", "T", "TWF", "TW u", "TWFu TWFu", "TW-u", "TWFuTW\x80u", "TW_u"}) {
        unsigned char out[16];
        EXPECT_EQ(DecodeBase64(text, out, sizeof out), -1) << '"' << text << '"';
    }
}

TEST(DecodeBase64, NeverWritesPastCapacity) {
    unsigned char out[8];
    memset(out, 0xEE, sizeof out);
    // Two groups need 6 bytes. The capacity is compared before the first write, so 5 leaves the
    // block untouched and 6 is filled exactly.
    EXPECT_EQ(DecodeBase64("TWFuTWFu", out, 5), -1);
    EXPECT_EQ(out[0], 0xEE) << "nothing is written when the groups do not fit";
    EXPECT_EQ(DecodeBase64("TWFuTWFu", out, 6), 6);
    EXPECT_EQ(out[6], 0xEE);
}

TEST(DecodeBase64, DecodesInPlace) {
    char text[] = "TWFueSBoYW5kcw==";
    // This works because writing cannot overtake reading: group n is read from 4n and written to
    // 3n. The 16 characters give 12 bytes, ten of text and two from the padding.
    int64_t length = DecodeBase64(text, reinterpret_cast<unsigned char*>(text), sizeof text);
    ASSERT_EQ(length, 12);
    EXPECT_EQ(std::string(text, 12), std::string("Many hands\0\0", 12));
}

TEST(UpdateBody, LinesOf76WithCrLfDecodeAsOneLine) {
    std::vector<unsigned char> program(1000);
    for (size_t i = 0; i < program.size(); ++i)
        program[i] = static_cast<unsigned char>(i * 7 + 3);
    std::string lines = EncodeBase64(program.data(), program.size(), 76);
    std::string oneLine = EncodeBase64(program.data(), program.size(), 0);
    ASSERT_NE(lines.find("\r\n"), std::string::npos);
    EXPECT_EQ(lines.find("\r\n"), 76u);
    EXPECT_EQ(oneLine.find('\r'), std::string::npos);
    std::vector<unsigned char> decoded = Decode(lines);
    EXPECT_EQ(decoded, Decode(oneLine));
    // 334 groups give 1002 bytes, so the last two go.
    decoded.resize(program.size()); // 1000 is not a multiple of 3: the padding adds zeros
    EXPECT_EQ(decoded, program);
}

TEST(UpdateBody, LengthFieldCutsThePaddingAway) {
    // 4-byte length 5, then five program bytes: nine bytes, which encode without padding; add
    // one more so that the encoding ends in "==".
    std::vector<unsigned char> payload = {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 'x'};
    std::string body = EncodeBase64(payload.data(), payload.size(), 0);
    ASSERT_EQ(body.substr(body.size() - 2), "==");
    std::vector<unsigned char> decoded = Decode(body);
    ASSERT_EQ(decoded.size(), 12u);
    uint32_t length = LengthField(decoded);
    EXPECT_EQ(length, 5u);
    // Neither the extra 'x' nor the two padding bytes are part of the program.
    EXPECT_EQ(std::string(decoded.begin() + 4, decoded.begin() + 4 + length), "hello");
}

TEST(UpdateBody, LengthField00100000Is4096) {
    std::vector<unsigned char> payload(4 + 4096, 0x5A);
    payload[0] = 0x00, payload[1] = 0x10, payload[2] = 0x00, payload[3] = 0x00;
    std::vector<unsigned char> decoded = Decode(EncodeBase64(payload.data(), payload.size(), 64));
    ASSERT_GE(decoded.size(), 4u);
    EXPECT_EQ(LengthField(decoded), 4096u);
}

TEST(UpdateBody, ASpaceOrAnEmptyBodyFails) {
    int64_t result = 0;
    Decode("TWFu TWFu\r\n", &result);
    EXPECT_EQ(result, -1);
    Decode("", &result);
    EXPECT_EQ(result, -1);
    // Once the line breaks are gone this is the empty body again.
    Decode("\r\n\r\n", &result);
    EXPECT_EQ(result, -1);
}

TEST(EncodeBase64, PaddingAndLines) {
    const unsigned char data[] = {'M', 'a', 'n', 'M', 'a'};
    EXPECT_EQ(EncodeBase64(data, 0, 0), "");
    EXPECT_EQ(EncodeBase64(data, 1, 0), "TQ==");
    EXPECT_EQ(EncodeBase64(data, 5, 0), "TWFuTWE=");
    EXPECT_EQ(EncodeBase64(data, 5, 4), "TWFu\r\nTWE=");
    // A break may fall inside a group of four, so breaks have to be removed before the text is
    // split into groups.
    EXPECT_EQ(EncodeBase64(data, 5, 3), "TWF\r\nuTW\r\nE=");
}
