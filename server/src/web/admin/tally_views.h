// What the tallies page shows, as its template's data: each action's Yes and No, by state and by
// district, as published (what would tell a handful of votes held back).
#pragma once
#include <cstdint>

#include "votes/published_tallies.h"
#include "web/admin/view_values.h"

namespace voxserver {

mustache::data TalliesView(const PublishedTallies& tallies, int64_t threshold, bool canExport);

} // namespace voxserver
