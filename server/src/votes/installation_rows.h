// The installations' rows as the writer stores them: many rows to a statement, so that a batch
// costs one round trip per few hundred rows rather than one per row.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/serial_table.h"

namespace voxserver {

class Database;

// What the last feed request of one installation reported, in fields as wide as the request's
// parameters, and what it adds to the row.
struct InstallationSighting {
    Serial16 serial;
    std::array<char, 17> clientTime{};
    std::array<char, 16> version{};
    std::array<char, 3> state{};
    std::array<char, 11> zip5{};
    std::array<char, 24> seenAt{};
    int automatic = 0;
    int64_t requests = 0;   // requests since the row was last written
    int64_t newestSent = 0; // the newest action the installation was sent
};

// Rows written by one statement at most: a vote waiting for the writer waits about this many.
inline constexpr size_t SightingsPerStatement = 500;

// Puts rows in the order of their serials, each serial once: a repeated one becomes its last
// sighting, with the requests of all of them and the newest action any was sent. One order for
// every server also has concurrent writers lock the rows they share in the same order.
void FoldSightings(std::vector<InstallationSighting>& rows);

// Within a transaction: stores rows (in the order and with the unique serials FoldSightings
// gives) as multi-row upserts; a row there before gets the requests added and keeps the newer
// of the two marks. added receives how many rows are new. False on an error (LastError).
bool UpsertSightings(Database& db, const InstallationSighting* rows, size_t count, int64_t& added);

// Within a transaction: deletes the count rows seen longest ago (by last_seen, then by serial),
// their serials appended to deleted. They are found through day_first_seen, the time each was
// first seen on the day it was last seen (never later than last_seen), whose index a request
// seen again the same day leaves as it is. False on an error (LastError).
bool DeleteSeenLongestAgo(Database& db, int64_t count, std::vector<Serial16>& deleted);

} // namespace voxserver
