// The tallies as they are published (the status page, its chart, the tallies commands): by
// state and by district, with whatever would let a handful of votes be computed held back
// (tally_disclosure.h).
#pragma once
#include <cstdint>
#include <vector>

#include "votes/district_tallies.h"
#include "votes/exports.h"

namespace voxserver {

class Database;

struct PublishedTallies {
    // Every action, published ones first in campaign order: the states shown, then the rest
    // summed as OtherStates.
    std::vector<QuestionTally> questions;
    // The actions with votes and a total shown, in the same order.
    std::vector<QuestionDistricts> districts;
};

PublishedTallies LoadPublishedTallies(Database& db, int64_t threshold);

} // namespace voxserver
