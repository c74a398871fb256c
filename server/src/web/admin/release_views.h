// What the releases page shows, as its template's data: every release with its state, and the
// upload form with what was typed in it.
#pragma once
#include <string>
#include <vector>

#include "campaign/campaign_store.h"
#include "web/admin/view_values.h"

namespace voxserver {

mustache::data ReleasesView(const std::vector<ListedRelease>& releases);

} // namespace voxserver
