/*
 * Fills an item's recipient entries once for each state, looking the office set up by state and
 * ZIP code, so that the boxes and the codes left without a box come from the same offices.
 */
#include "campaign/action_preview.h"

#include "campaign/recipient_match.h"

namespace voxserver {

std::vector<PreviewBoxes> PreviewRecipients(const CampaignItem& item,
                                            const OfficeDirectory& offices,
                                            const std::vector<std::string>& states,
                                            const std::string& zip5) {
    std::vector<PreviewBoxes> previews;
    if (states.empty()) {
        // With no state there is no office set to search, so withoutBox stays empty.
        previews.push_back(
            {"", TailorRecipients(item.recipients, offices, OfficeDirectory::Unknown), {}});
        return previews;
    }
    for (const std::string& state : states) {
        int set = offices.SetFor(state, zip5);
        previews.push_back({state, TailorRecipients(item.recipients, offices, set),
                            OfficesWithoutBox(item.recipients, offices, set)});
    }
    return previews;
}

} // namespace voxserver
