/*
 * Works out in the constructor which offices represent each ZIP code and state, so that SetFor
 * needs just hash lookups. Rows are grouped by ZIP code, their districts sorted by share, the
 * state's offices ranked against them, and the list interned to a number that voters with the same
 * offices share. A set holds positions in offices_, which must therefore keep its order
 * afterwards.
 */
#include "campaign/office_directory.h"

#include <algorithm>

#include "base/text_checks.h"
#include "campaign/district_label.h"

namespace voxserver {
namespace {

std::string ZipKey(std::string_view state, std::string_view zip5) {
    std::string key(state);
    key += zip5;
    return key;
}

} // namespace

bool IsChamberText(std::string_view chamber) {
    if (chamber.empty() || chamber.size() > ChamberMax || chamber[0] < 'a' || chamber[0] > 'z') {
        return false;
    }
    return std::all_of(chamber.begin(), chamber.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Takes five digits alone, or followed by '-' or a blank; what comes after that is not examined.
// The result is a view into the argument and lives no longer than its text.
std::string_view Zip5Of(std::string_view zip) {
    if (zip.size() < 5 || !IsZip5(zip.substr(0, 5))) {
        return {};
    }
    if (zip.size() > 5 && zip[5] != '-' && zip[5] != ' ') {
        return {};
    }
    return zip.substr(0, 5);
}

OfficeDirectory::OfficeDirectory(std::vector<Office> offices,
                                 const std::vector<ZipDistrict>& crosswalk)
    : offices_(std::move(offices)) {
    for (size_t k = 0; k < offices_.size(); ++k) {
        byCode_.emplace(offices_[k].code, k);
    }
    for (const ZipDistrict& row : crosswalk) {
        districtsOfZip_[ZipKey(row.state, row.zip5)].push_back(row);
    }
    // Offices by state, for matching each ZIP code against its state's offices only.
    std::unordered_map<std::string, std::vector<size_t>> ofState;
    for (size_t k = 0; k < offices_.size(); ++k) {
        ofState[offices_[k].state].push_back(k);
    }
    std::map<std::vector<size_t>, int> interned;
    for (auto& [key, districts] : districtsOfZip_) {
        std::stable_sort(districts.begin(), districts.end(),
                         [](const ZipDistrict& a, const ZipDistrict& b) {
                             return a.share != b.share ? a.share > b.share
                                                       : DistrictLess(a.district, b.district);
                         });
        // Rank of each office in the voter's order: whole state first, then by district share.
        std::vector<std::pair<size_t, size_t>> ranked; // (district rank, office)
        // front() is valid because a key comes into being with its first row. ofState[state] may
        // add an empty list for a state without offices; the last loop skips it.
        const std::string& state = districts.front().state;
        for (size_t k : ofState[state]) {
            const Office& office = offices_[k];
            if (office.district.empty()) {
                ranked.emplace_back(0, k);
                continue;
            }
            // Rank 0 is the whole state's, so district d ranks d + 1: with 13 and 15 in share
            // order, the office of 15 gets rank 2. Labels are compared as text, so both sources
            // need the same normal form.
            for (size_t d = 0; d < districts.size(); ++d) {
                if (districts[d].district == office.district) {
                    ranked.emplace_back(d + 1, k);
                    break;
                }
            }
        }
        std::sort(ranked.begin(), ranked.end(), [this](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first
                                      : offices_[a.second].code < offices_[b.second].code;
        });
        std::vector<size_t> members;
        for (const auto& [rank, k] : ranked) {
            members.push_back(k);
        }
        setOfZip_[key] = Intern(std::move(members), interned);
    }
    // A voter whose ZIP code the crosswalk lacks still has the offices of the whole state.
    for (auto& [state, members] : ofState) {
        // District offices are dropped from the lists only here, because the ZIP loop above needs
        // them.
        std::erase_if(members, [this](size_t k) { return !offices_[k].district.empty(); });
        if (!members.empty()) {
            std::sort(members.begin(), members.end(),
                      [this](size_t a, size_t b) { return offices_[a].code < offices_[b].code; });
            setOfState_[state] = Intern(std::move(members), interned);
        }
    }
}

int OfficeDirectory::Intern(std::vector<size_t> members,
                            std::map<std::vector<size_t>, int>& interned) {
    // members is copied in as the key, since it is moved into sets_ below. The number offered is
    // the size before the push: with three sets stored, a new one gets 3.
    auto [found, added] = interned.emplace(members, static_cast<int>(sets_.size()));
    if (added) {
        sets_.push_back(std::move(members));
    }
    return found->second;
}

int OfficeDirectory::SetFor(std::string_view state, std::string_view zip5) const {
    if (state.size() != 2) {
        return Unknown;
    }
    std::string_view zip = Zip5Of(zip5);
    if (!zip.empty()) {
        // A ZIP code found here settles the answer, even if its set is empty; a missing, malformed
        // or unlisted one falls through to the state's set.
        auto found = setOfZip_.find(ZipKey(state, zip));
        if (found != setOfZip_.end()) {
            return found->second;
        }
    }
    auto whole = setOfState_.find(std::string(state));
    return whole == setOfState_.end() ? Unknown : whole->second;
}

const Office* OfficeDirectory::Find(std::string_view code) const {
    auto found = byCode_.find(code);
    return found == byCode_.end() ? nullptr : &offices_[found->second];
}

std::vector<ZipDistrict> OfficeDirectory::DistrictsOf(std::string_view state,
                                                      std::string_view zip5) const {
    auto found = districtsOfZip_.find(ZipKey(state, Zip5Of(zip5)));
    return found == districtsOfZip_.end() ? std::vector<ZipDistrict>{} : found->second;
}

} // namespace voxserver
