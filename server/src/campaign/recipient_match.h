// An action's recipients as one voter sees them: its roles expanded to the offices of the voter's
// state and ZIP code, within the program's five recipient boxes.
#pragma once
#include <vector>

#include "campaign/campaign.h"

namespace voxserver {

// The entries of an action for the voter whose offices are set (OfficeDirectory::Unknown: the
// fixed entries only). Entries keep the action's order, each role replaced by its offices in the
// directory's order for that voter. Fixed entries always stay; the roles' offices fill the boxes
// left, the earlier role first, and an office already listed is not listed again.
std::vector<RecipientEntry> TailorRecipients(const std::vector<RecipientEntry>& entries,
                                             const OfficeDirectory& offices, int set);
// The offices the roles of entries match for the voter whose offices are set that find no box
// left, in the directory's order for that voter.
std::vector<std::string> OfficesWithoutBox(const std::vector<RecipientEntry>& entries,
                                           const OfficeDirectory& offices, int set);
// Whether any published action names a role, so that feeds differ from voter to voter.
bool HasRoles(const Campaign& campaign);
// The campaign as the voter whose offices are set is sent it.
Campaign TailorCampaign(const Campaign& campaign, int set);

} // namespace voxserver
