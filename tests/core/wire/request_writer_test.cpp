/*
 * Formats signed 64-bit values through RequestWriter and measures the same values with
 * RequestMeasure, so both must agree on the number of characters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "wire/request_writer.h"

namespace {

TEST(RequestWriter, DecimalsOfTheWholeRangeAndTheirMeasure) {
    struct Case {
        int64_t Value;
        const char* Text;
    };
    constexpr Case cases[] = {
        {0, "0"},
        {7, "7"},
        {10, "10"},
        {65535, "65535"},
        {65536, "65536"},
        {655359, "655359"},
        {4294967295, "4294967295"},
        {4294967296, "4294967296"},
        {1234567890123456789, "1234567890123456789"},
        {INT64_MAX, "9223372036854775807"},
        {-1, "-1"},
        {-4294967296, "-4294967296"},
        {INT64_MIN, "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        char buffer[32];
        // The non-zero fill makes the string comparison below depend on Finish writing the
        // terminating zero.
        memset(buffer, 0x7F, sizeof buffer);
        RequestWriter writer(buffer, sizeof buffer);
        writer.Append("n=");
        writer.AppendDecimal(c.Value);
        EXPECT_EQ(writer.Finish(), 2 + strlen(c.Text)) << c.Text;
        EXPECT_EQ(std::string(buffer), std::string("n=") + c.Text);
        RequestMeasure measure;
        measure.AppendDecimal(c.Value);
        // The measure counts the terminator and Finish does not: "-1" measures 3, while "n=-1"
        // finishes with 4.
        EXPECT_EQ(measure.Capacity(), strlen(c.Text) + 1) << c.Text;
    }
}

} // namespace
