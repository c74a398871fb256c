// The directory of offices (legislators and any office an organisation files by chamber) and the
// ZIP-to-district crosswalk, as the server answers from them: for a voter's state and ZIP code,
// the offices that represent that voter, in a stable order.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace voxserver {

struct Office {
    std::string code;
    std::string name;
    std::string chamber;  // "senate", "house", or an organisation's own word
    std::string state;    // two-letter code
    std::string district; // empty: the office represents the whole state
    std::string address;  // e-mail; empty when the office takes mail by its web form only
    std::string webForm;
};

struct ZipDistrict {
    std::string state;
    std::string zip5;
    std::string district;
    double share = 0; // the part of the ZIP's addresses in the district; 0 when not given
};

// An index of the offices that some voters share: one set per distinct match.
class OfficeDirectory {
  public:
    static constexpr int Unknown = -1; // no match: state or ZIP code missing or not known

    OfficeDirectory() = default;
    OfficeDirectory(std::vector<Office> offices, const std::vector<ZipDistrict>& crosswalk);

    // The set of offices of a voter. When the crosswalk does not hold the ZIP code for that state
    // (or the ZIP code is missing), the whole-state offices of the state; Unknown when the state
    // has none either. zip5 may carry a ZIP+4 suffix ("62704-1234").
    int SetFor(std::string_view state, std::string_view zip5) const;
    // The offices of a set: whole-state offices first, then by the district's share of the ZIP
    // (largest first), district (numeric labels by number) and code.
    const std::vector<size_t>& Members(int set) const { return sets_[static_cast<size_t>(set)]; }
    const std::vector<Office>& Offices() const { return offices_; }
    const Office* Find(std::string_view code) const;
    // The districts of a ZIP code in a state (share order), empty when unknown.
    std::vector<ZipDistrict> DistrictsOf(std::string_view state, std::string_view zip5) const;
    // Every ZIP code of the crosswalk, keyed by state and ZIP code ("IL62704"), in share order.
    const std::unordered_map<std::string, std::vector<ZipDistrict>>& Zips() const {
        return districtsOfZip_;
    }

  private:
    std::vector<Office> offices_;
    std::map<std::string, size_t, std::less<>> byCode_;
    int Intern(std::vector<size_t> members, std::map<std::vector<size_t>, int>& interned);

    std::unordered_map<std::string, int> setOfZip_;   // "IL62704"
    std::unordered_map<std::string, int> setOfState_; // the whole-state offices
    std::unordered_map<std::string, std::vector<ZipDistrict>> districtsOfZip_;
    std::vector<std::vector<size_t>> sets_;
};

// A chamber word: lower-case letters, digits and '-', beginning with a letter.
inline constexpr size_t ChamberMax = 32;
bool IsChamberText(std::string_view chamber);

// The five digits of a ZIP code as the voter gave it ("62704", "62704-1234"); "" when it is not.
std::string_view Zip5Of(std::string_view zip);

} // namespace voxserver
