// District labels as the directory and the crosswalk mean them: "01" and "1" are one district,
// and "AL", "At-Large" and "0" are one at-large label; numeric labels order by their number.
#pragma once
#include <string>
#include <string_view>

namespace voxserver {

// The one at-large label every spelling of it becomes.
inline constexpr char AtLargeLabel[] = "AL";

enum class LabelChange { None, LeadingZeros, AtLarge };

// The label as stored and compared: digits without leading zeros, "AL" for at-large (any case
// of "al", "at-large", "at large", and all zeros), any other label as it stands.
std::string NormalDistrict(std::string_view label, LabelChange* change = nullptr);
bool IsNumericLabel(std::string_view label);
// Numeric labels first, by number; then the others in text order.
bool DistrictLess(std::string_view a, std::string_view b);

} // namespace voxserver
