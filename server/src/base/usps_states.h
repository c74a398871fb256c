// The places a voter of the server's directory can live, by their USPS codes: the fifty states,
// the District of Columbia and the five inhabited territories. The program's contact page keeps
// its own list; the server's directory, crosswalk and votes take this one.
#pragma once
#include <algorithm>
#include <iterator>
#include <string_view>

namespace voxserver {

inline constexpr const char* UspsStateCodes[56] = {
    "AK", "AL", "AR", "AS", "AZ", "CA", "CO", "CT", "DC", "DE", "FL", "GA", "GU", "HI",
    "IA", "ID", "IL", "IN", "KS", "KY", "LA", "MA", "MD", "ME", "MI", "MN", "MO", "MP",
    "MS", "MT", "NC", "ND", "NE", "NH", "NJ", "NM", "NV", "NY", "OH", "OK", "OR", "PA",
    "PR", "RI", "SC", "SD", "TN", "TX", "UT", "VA", "VI", "VT", "WA", "WI", "WV", "WY",
};

inline bool IsUspsStateCode(std::string_view code) {
    return std::find(std::begin(UspsStateCodes), std::end(UspsStateCodes), code) !=
           std::end(UspsStateCodes);
}

} // namespace voxserver
