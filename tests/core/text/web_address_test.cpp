// Which links from the server are handed on to a browser: the program's and the server's test.
#include <gtest/gtest.h>

#include "text/web_address.h"

namespace {

TEST(IsWebAddress, OnlyHttpAndHttpsInAnyLetterCase) {
    struct Case {
        const char* Text;
        bool Expected;
    };
    constexpr Case cases[] = {
        {"http://www.example.org/a", true},
        {"https://www.example.org/a", true},
        {"http://", true},
        {"HTTP://WWW.EXAMPLE.ORG", true},
        {"Https://example.org", true},
        {"hTtPs://example.org", true},
        {"", false},
        {"http:/", false},
        {"http", false},
        {"https:", false},
        {"http:\\\\example.org", false},
        {" http://example.org", false},
        {"ftp://example.org", false},
        {"file:///C:/Windows/notepad.exe", false},
        {"javascript:alert(1)", false},
        {"mailto:help@example.org", false},
        {"C:\\Program Files\\Narvel\\Voxtally\\voxnew.exe", false},
        {"httpx://example.org", false},
    };
    // The quotes around the text keep the empty case and the leading space visible in a failure
    // message.
    for (const Case& c : cases)
        EXPECT_EQ(IsWebAddress(c.Text), c.Expected) << '"' << c.Text << '"';
}

} // namespace
