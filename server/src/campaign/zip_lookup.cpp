/*
 * Answers what one ZIP code gets from the stored directory. The crosswalk is asked for the states
 * first, and the campaign is loaded only when there is a state to report. Each state then gets its
 * districts, offices and box cuts from that one loaded campaign.
 */
#include "campaign/zip_lookup.h"

#include <algorithm>

#include "campaign/campaign_store.h"
#include "campaign/office_import.h"

namespace voxserver {
namespace {

// The states whose crosswalk holds zip5 (only state, when given).
std::vector<std::string> StatesOfZip(Database& db, const std::string& zip5,
                                     const std::string& state) {
    std::vector<std::string> states;
    for (const ZipDistrict& row : LookupZip(db, zip5)) {
        // A ZIP code split among districts has several rows, so rows for CA, CA and NV give two
        // states.
        if ((state.empty() || row.state == state) &&
            std::find(states.begin(), states.end(), row.state) == states.end()) {
            states.push_back(row.state);
        }
    }
    return states;
}

} // namespace

bool LookupZipCode(Database& db, const std::string& zip, const std::string& state, ZipLookup& found,
                   std::string& error) {
    found = {};
    std::string_view zip5 = Zip5Of(zip);
    if (zip5.empty()) {
        error = "\"" + zip + "\" is not a ZIP code";
        return false;
    }
    found.zip5 = std::string(zip5);
    std::vector<std::string> states = StatesOfZip(db, found.zip5, state);
    found.inCrosswalk = !states.empty();
    // A state asked for by name is reported even without a crosswalk row; inCrosswalk was set
    // before this and stays false.
    if (states.empty() && !state.empty()) {
        states.push_back(state);
    }
    // Finding no state is an answer, not an error: the result is true with states empty.
    if (states.empty()) {
        return true;
    }
    Campaign campaign;
    if (!LoadCampaign(db, campaign, error)) {
        return false;
    }
    const OfficeDirectory& directory = campaign.offices;
    for (const std::string& s : states) {
        ZipInState in{s, directory.DistrictsOf(s, zip5), {}, CutsOfZip(campaign, s, found.zip5)};
        int set = directory.SetFor(s, zip5);
        // For an unknown set the offices stay empty, while districts and cuts are still reported.
        if (set != OfficeDirectory::Unknown) {
            for (size_t k : directory.Members(set)) {
                in.offices.push_back(directory.Offices()[k]);
            }
        }
        found.states.push_back(std::move(in));
    }
    return true;
}

} // namespace voxserver
