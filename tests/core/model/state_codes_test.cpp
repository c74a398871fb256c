// The state codes the contact page offers and the server accepts, in the page's order.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "model/state_codes.h"

namespace {

TEST(StateCodes, FiftyFiveInTheContactPagesOrder) {
    std::string joined;
    for (const char* code : StateCodes)
        joined += std::string(code) + " ";
    EXPECT_EQ(joined, "AL AK AS AR AZ CA CO CT DE DC FL GA GU HI ID IL IN IA KS KY LA ME MD MA MI "
                      "MN MS MO MT NE NV NH NJ NM NY NC ND OH OK OR PA PR RI SC SD TN TX UT VT VA "
                      "VI WA WV WI WY ");
    EXPECT_EQ(std::size(StateCodes), 55u);
}

} // namespace
