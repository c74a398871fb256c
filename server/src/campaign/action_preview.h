// What the program's action page shows a voter of an action: the question and the recipient
// boxes, the action's roles filled with that voter's offices within the five boxes.
#pragma once
#include <string>
#include <vector>

#include "campaign/campaign.h"

namespace voxserver {

struct PreviewBoxes {
    std::string state;                   // empty: a voter whose offices are not known
    std::vector<RecipientEntry> boxes;   // at most five, in the page's order
    std::vector<std::string> withoutBox; // codes of offices the roles match that find no box
};

// The boxes of item for the voters of zip5 in each of states (the states whose crosswalk holds
// it, or the one the voter gives); with no state, those of a voter whose offices are not known.
std::vector<PreviewBoxes> PreviewRecipients(const CampaignItem& item,
                                            const OfficeDirectory& offices,
                                            const std::vector<std::string>& states,
                                            const std::string& zip5);

} // namespace voxserver
