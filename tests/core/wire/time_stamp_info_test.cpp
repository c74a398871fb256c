/*
 * Reads one real DER-encoded stamp of 102 bytes, and variants made from it, with ReadTimeStampInfo
 * and UnwrappedContentOffset. The whole stamp must yield its algorithm, digest and time; the other
 * tests swap its time, cut or lengthen it, falsify a length or wrap it in an octet string. The
 * edits rely on fixed byte positions, so a change to Stamp also moves the offsets in WithTime and
 * the tests.
 */
#include "wire/time_stamp_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The TSTInfo of a token that `openssl ts -reply` made for the SHA-256 of "hello\n".
const std::vector<uint8_t> Stamp = {
    0x30, 0x64, 0x02, 0x01, 0x01, 0x06, 0x09, 0x2b, 0x06, 0x01, 0x04, 0x01, 0x83, 0xd4, 0x5f,
    0x01, 0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
    0x01, 0x05, 0x00, 0x04, 0x20, 0x58, 0x91, 0xb5, 0xb5, 0x22, 0xd5, 0xdf, 0x08, 0x6d, 0x0f,
    0xf0, 0xb1, 0x10, 0xfb, 0xd9, 0xd2, 0x1b, 0xb4, 0xfc, 0x71, 0x63, 0xaf, 0x34, 0xd0, 0x82,
    0x86, 0xa2, 0xe8, 0x46, 0xf6, 0xbe, 0x03, 0x02, 0x01, 0x02, 0x18, 0x0f, 0x32, 0x30, 0x32,
    0x37, 0x30, 0x31, 0x30, 0x33, 0x31, 0x31, 0x32, 0x38, 0x33, 0x33, 0x5a, 0x30, 0x03, 0x02,
    0x01, 0x01, 0x02, 0x08, 0x46, 0x33, 0xd4, 0xaf, 0x22, 0x26, 0x79, 0x27};

std::string Hex(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The stamp with its genTime replaced (the lengths of the stamp adjusted to the new time's).
std::vector<uint8_t> WithTime(const std::string& time) {
    // Byte 71 is the old length, 0x0f, and bytes 72 to 86 are the old time, so the tail resumes at
    // 87.
    std::vector<uint8_t> stamp(Stamp.begin(), Stamp.begin() + 71); // up to genTime's tag
    stamp.push_back(static_cast<uint8_t>(time.size()));
    stamp.insert(stamp.end(), time.begin(), time.end());
    stamp.insert(stamp.end(), Stamp.begin() + 87, Stamp.end());
    // The outer length leaves out its own two bytes: a 19-character time makes 106 bytes and a
    // length of 104. This one-byte form ends at 127, so time may have at most 42 characters.
    stamp[1] = static_cast<uint8_t>(stamp.size() - 2);
    return stamp;
}

} // namespace

TEST(TimeStampInfo, ReadsTheDigestAndTheTimeOfARealStamp) {
    TimeStampInfo info;
    ASSERT_TRUE(ReadTimeStampInfo(Stamp.data(), Stamp.size(), info));
    // The nine bytes of the object identifier alone, without the tag and length (06 09) before
    // them.
    EXPECT_EQ(Hex(info.HashAlgorithm, info.HashAlgorithmSize), "608648016503040201");
    EXPECT_EQ(Hex(info.Hash, info.HashSize),
              "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03");
    EXPECT_EQ(info.Year, 2027);
    EXPECT_EQ(info.Month, 1);
    EXPECT_EQ(info.Day, 3);
    EXPECT_EQ(info.Hour, 11);
    EXPECT_EQ(info.Minute, 28);
    EXPECT_EQ(info.Second, 33);
}

TEST(TimeStampInfo, TakesFractionsOfASecondAndRefusesOtherTimes) {
    struct Case {
        const char* Time;
        bool Read;
    };
    const Case cases[] = {
        {"20200601120000Z", true},  {"20200601120000.5Z", true},    {"20200601120000.125Z", true},
        {"20200601120000", false},  {"20200601120000.Z", false},    {"2020060112000Z", false},
        {"20201301120000Z", false}, {"20200600120000Z", false},     {"20200601250000Z", false},
        {"2020060112000aZ", false}, {"20200601120000+0100", false}, {"20200601120000.1aZ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Time);
        std::vector<uint8_t> stamp = WithTime(c.Time);
        TimeStampInfo info;
        EXPECT_EQ(ReadTimeStampInfo(stamp.data(), stamp.size(), info), c.Read);
        if (c.Read) {
            EXPECT_EQ(info.Year, 2020);
            EXPECT_EQ(info.Second, 0);
        }
    }
}

TEST(TimeStampInfo, RefusesEveryCutAndALengthPastTheEnd) {
    TimeStampInfo info;
    for (size_t size = 0; size < Stamp.size(); ++size)
        EXPECT_FALSE(ReadTimeStampInfo(Stamp.data(), size, info)) << size;
    std::vector<uint8_t> longer = Stamp;
    longer.push_back(0);
    EXPECT_FALSE(ReadTimeStampInfo(longer.data(), longer.size(), info)); // bytes after it
    std::vector<uint8_t> lying = Stamp;
    // From byte 35, 48 bytes would end at byte 82: inside the stamp, but past byte 66, where the
    // enclosing sequence ends. A check against the input's size alone would let this length
    // through.
    lying[34] = 0x30; // the digest's length says 48 of its 32 bytes
    EXPECT_FALSE(ReadTimeStampInfo(lying.data(), lying.size(), info));
    // Four length bytes announce 4294967295 with one byte left; added to a position in 32 bits,
    // such a length would wrap round.
    std::vector<uint8_t> huge = {0x30, 0x84, 0xff, 0xff, 0xff, 0xff, 0x02};
    EXPECT_FALSE(ReadTimeStampInfo(huge.data(), huge.size(), info));
}

TEST(TimeStampInfo, FindsTheContentInsideItsOctetString) {
    std::vector<uint8_t> wrapped = {0x04, 0x66}; // the stamp's 102 bytes
    wrapped.insert(wrapped.end(), Stamp.begin(), Stamp.end());
    EXPECT_EQ(UnwrappedContentOffset(wrapped.data(), wrapped.size()), 2u);
    EXPECT_EQ(UnwrappedContentOffset(Stamp.data(), Stamp.size()), 0u);
    wrapped.push_back(0); // a byte after the string: not one string
    EXPECT_EQ(UnwrappedContentOffset(wrapped.data(), wrapped.size()), 0u);
    // 0x81 means that one length byte follows, so the content starts at 3. Given only 4 bytes, the
    // second content byte is missing and the answer is 0.
    std::vector<uint8_t> longForm = {0x04, 0x81, 0x02, 0xAA, 0xBB};
    EXPECT_EQ(UnwrappedContentOffset(longForm.data(), longForm.size()), 3u);
    EXPECT_EQ(UnwrappedContentOffset(longForm.data(), 4), 0u);
}
