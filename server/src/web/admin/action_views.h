// What the action pages show, as the templates' data: the list of items with their place in the
// feed, an item's form with each refusal at its field, and the preview of the program's page.
#pragma once
#include <string>
#include <vector>

#include "campaign/campaign.h"
#include "campaign/campaign_store.h"
#include "web/admin/view_values.h"

namespace voxserver {

// The list of every item: the published ones in order with their moves, then the others.
mustache::data ActionListView(const std::vector<ListedItem>& items, const Campaign& campaign);

struct ActionFormState {
    CampaignItem item;
    bool isNew = true;
    int64_t position = 0;           // 0: not published
    std::vector<FieldError> errors; // by the form's fields
    std::string generalError;       // a refusal of no one field
};
mustache::data ActionFormView(const ActionFormState& state);

// The program's page for the voters of zip (in state, when given; every state of the crosswalk
// that holds it otherwise), or for a voter whose offices are not known when zip is empty.
void AddPreview(mustache::data& view, const CampaignItem& item, const OfficeDirectory& offices,
                const std::vector<std::string>& states, const std::string& zip5);

} // namespace voxserver
