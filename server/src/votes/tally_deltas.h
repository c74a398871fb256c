// The running tallies on PostgreSQL: each vote stored, changed or removed appends its change to
// tally_deltas (a trigger), so that servers storing votes at once never wait for one another's
// tally rows; the changes are folded into tallies and zip_tallies off the vote path, and every
// reading sums both. On SQLite, one writer keeps the tallies up to date itself and nothing waits
// to be folded.
#pragma once
#include <cstdint>
#include <string>

namespace voxserver {

class Database;

// Folds at most `most` of the changes waiting into the running tallies, in one transaction of
// its own; the number folded (0 on SQLite, or while another server folds), or -1 with error set.
int64_t FoldTallyDeltas(Database& db, int64_t most, std::string& error);

} // namespace voxserver
