#include "campaign/district_label.h"

#include <algorithm>

#include "base/text_checks.h"

namespace voxserver {
namespace {

std::string_view WithoutLeadingZeros(std::string_view digits) {
    size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

} // namespace

bool IsNumericLabel(std::string_view label) {
    return !label.empty() &&
           std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string NormalDistrict(std::string_view label, LabelChange* change) {
    LabelChange made = LabelChange::None;
    std::string normal(label);
    std::string lower = LowerCase(label);
    if (IsNumericLabel(label)) {
        std::string_view number = WithoutLeadingZeros(label);
        if (number.empty()) {
            normal = AtLargeLabel;
            made = LabelChange::AtLarge;
        } else if (number.size() != label.size()) {
            normal = number;
            made = LabelChange::LeadingZeros;
        }
    } else if (lower == "al" || lower == "at-large" || lower == "at large") {
        made = label == AtLargeLabel ? LabelChange::None : LabelChange::AtLarge;
        normal = AtLargeLabel;
    }
    if (change) {
        *change = made;
    }
    return normal;
}

bool DistrictLess(std::string_view a, std::string_view b) {
    bool numericA = IsNumericLabel(a), numericB = IsNumericLabel(b);
    if (numericA != numericB) {
        return numericA;
    }
    if (numericA) {
        std::string_view x = WithoutLeadingZeros(a), y = WithoutLeadingZeros(b);
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    }
    return a < b;
}

} // namespace voxserver
