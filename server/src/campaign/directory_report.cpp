#include "campaign/directory_report.h"

#include <algorithm>
#include <map>
#include <set>

#include "campaign/district_label.h"
#include "campaign/recipient_match.h"

namespace voxserver {
namespace {

using StateDistrict = std::pair<std::string, std::string>;

bool HasRole(const PublishedItem& published) {
    return std::any_of(published.item.recipients.begin(), published.item.recipients.end(),
                       [](const RecipientEntry& e) { return e.IsRole(); });
}

bool DistrictOrder(const StateDistrict& a, const StateDistrict& b) {
    return a.first != b.first ? a.first < b.first : DistrictLess(a.second, b.second);
}

// The crosswalk's ZIP codes in state and ZIP order: (state, zip5, its districts).
std::vector<const std::vector<ZipDistrict>*> ZipsInOrder(const OfficeDirectory& offices) {
    std::vector<const std::vector<ZipDistrict>*> zips;
    for (const auto& [key, districts] : offices.Zips()) {
        zips.push_back(&districts);
    }
    std::sort(zips.begin(), zips.end(), [](const auto* a, const auto* b) {
        const ZipDistrict& x = a->front();
        const ZipDistrict& y = b->front();
        return x.state != y.state ? x.state < y.state : x.zip5 < y.zip5;
    });
    return zips;
}

bool HasShares(const std::vector<ZipDistrict>& districts) {
    return std::any_of(districts.begin(), districts.end(),
                       [](const ZipDistrict& d) { return d.share > 0; });
}

// The cuts of the actions for one ZIP code; memo keeps the offices left out per action and set.
void AddCuts(const Campaign& campaign, const std::vector<ZipDistrict>& districts,
             std::map<std::pair<size_t, int>, std::vector<std::string>>& memo,
             std::vector<BoxCut>& cuts) {
    const ZipDistrict& first = districts.front();
    int set = campaign.offices.SetFor(first.state, first.zip5);
    for (size_t k = 0; k < campaign.items.size(); ++k) {
        const PublishedItem& published = campaign.items[k];
        if (!HasRole(published)) {
            continue;
        }
        auto [found, added] = memo.try_emplace({k, set});
        if (added) {
            found->second = OfficesWithoutBox(published.item.recipients, campaign.offices, set);
        }
        if (!found->second.empty()) {
            cuts.push_back({published.item.name, first.state + " " + first.zip5, found->second,
                            HasShares(districts)});
        }
    }
}

void CompareDistricts(const OfficeDirectory& offices, DirectoryReport& report) {
    std::set<StateDistrict, decltype(&DistrictOrder)> named(DistrictOrder), served(DistrictOrder);
    for (const auto& [key, districts] : offices.Zips()) {
        for (const ZipDistrict& row : districts) {
            named.emplace(row.state, row.district);
        }
    }
    for (const Office& office : offices.Offices()) {
        if (office.district.empty()) {
            continue;
        }
        served.emplace(office.state, office.district);
        if (!named.count({office.state, office.district})) {
            report.officesWithoutRows.push_back(office.state + " " + office.district + " (" +
                                                office.code + ")");
        }
    }
    for (const StateDistrict& district : named) {
        if (!served.count(district)) {
            report.districtsWithoutOffice.push_back(district.first + " " + district.second);
        }
    }
}

void FindStatesWithoutSenators(const OfficeDirectory& offices, DirectoryReport& report) {
    std::set<std::string> states, withSenators;
    for (const Office& office : offices.Offices()) {
        states.insert(office.state);
        if (office.chamber == "senate" && office.district.empty()) {
            withSenators.insert(office.state);
        }
    }
    for (const auto& [key, districts] : offices.Zips()) {
        states.insert(districts.front().state);
    }
    for (const std::string& state : states) {
        if (!withSenators.count(state)) {
            report.statesWithoutSenators.push_back(state);
        }
    }
}

} // namespace

DirectoryReport CheckDirectory(const Campaign& campaign) {
    const OfficeDirectory& offices = campaign.offices;
    DirectoryReport report;
    report.offices = offices.Offices().size();
    CompareDistricts(offices, report);
    FindStatesWithoutSenators(offices, report);
    std::map<std::pair<size_t, int>, std::vector<std::string>> memo;
    std::vector<BoxCut> cuts;
    for (const std::vector<ZipDistrict>* districts : ZipsInOrder(offices)) {
        report.rows += districts->size();
        if (districts->size() > RecipientsPerAction) {
            const ZipDistrict& first = districts->front();
            report.crowdedZips.push_back(first.state + " " + first.zip5 + " (" +
                                         std::to_string(districts->size()) + " districts)");
        }
        AddCuts(campaign, *districts, memo, cuts);
    }
    // By action in the campaign's order, each in state and ZIP order.
    std::stable_sort(cuts.begin(), cuts.end(), [&](const BoxCut& a, const BoxCut& b) {
        auto place = [&](const std::string& name) {
            return std::find_if(campaign.items.begin(), campaign.items.end(),
                                [&](const PublishedItem& p) { return p.item.name == name; });
        };
        return place(a.action) < place(b.action);
    });
    report.cuts = std::move(cuts);
    return report;
}

std::vector<BoxCut> CutsOfZip(const Campaign& campaign, const std::string& state,
                              const std::string& zip5) {
    std::map<std::pair<size_t, int>, std::vector<std::string>> memo;
    std::vector<BoxCut> cuts;
    std::vector<ZipDistrict> districts = campaign.offices.DistrictsOf(state, zip5);
    if (districts.empty()) {
        districts.push_back({state, zip5, "", 0});
    }
    AddCuts(campaign, districts, memo, cuts);
    return cuts;
}

} // namespace voxserver
