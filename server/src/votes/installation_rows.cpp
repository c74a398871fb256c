#include "votes/installation_rows.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <tuple>

#include "storage/database.h"

namespace voxserver {
namespace {

template <size_t N> std::string_view ViewOf(const std::array<char, N>& field) {
    return std::string_view(field.data(), ::strnlen(field.data(), N));
}

bool SerialBefore(const InstallationSighting& a, const InstallationSighting& b) {
    return std::memcmp(a.serial.bytes.data(), b.serial.bytes.data(), a.serial.bytes.size()) < 0;
}

constexpr int ColumnsPerRow = 9;

// The upsert of rows rows, its parameters numbered row by row.
std::string UpsertText(size_t rows) {
    std::string sql =
        "INSERT INTO installations (serial, first_seen, last_seen, day_first_seen, "
        "client_time, version, state, zip5, auto, requests, newest_item_sent) VALUES ";
    for (size_t row = 0; row < rows; ++row) {
        auto at = [row](int column) { return "?" + std::to_string(row * ColumnsPerRow + column); };
        sql += (row ? ", (" : "(") + at(1) + ", " + at(2) + ", " + at(2) + ", " + at(2);
        for (int column = 3; column <= ColumnsPerRow; ++column) {
            sql += ", " + at(column);
        }
        sql += ")";
    }
    // day_first_seen stays while the row is seen again on its day (and never passes last_seen,
    // should a batch bring an older sighting than the one stored).
    sql += " ON CONFLICT (serial) DO UPDATE SET last_seen = excluded.last_seen, "
           "day_first_seen = CASE WHEN installations.day_first_seen <= excluded.last_seen AND "
           "substr(installations.day_first_seen, 1, 10) = substr(excluded.last_seen, 1, 10) "
           "THEN installations.day_first_seen ELSE excluded.last_seen END, "
           "client_time = excluded.client_time, version = excluded.version, "
           "state = excluded.state, zip5 = excluded.zip5, auto = excluded.auto, "
           "requests = installations.requests + excluded.requests, "
           "newest_item_sent = CASE WHEN excluded.newest_item_sent > "
           "installations.newest_item_sent THEN excluded.newest_item_sent "
           "ELSE installations.newest_item_sent END RETURNING serial, requests";
    return sql;
}

// The statements' sizes: the largest, then powers of two for what remains, so that any count
// takes few statements and each connection prepares at most these.
constexpr size_t StatementSizes[] = {SightingsPerStatement, 256, 128, 64, 32, 16, 8, 4, 2, 1};

// The text of each size, made once; kept for the life of the process, so that each
// connection's cache of statements finds it by its address.
const char* UpsertOf(size_t sizeIndex) {
    static const auto texts = [] {
        std::array<std::string, std::size(StatementSizes)> made;
        for (size_t k = 0; k < made.size(); ++k) {
            made[k] = UpsertText(StatementSizes[k]);
        }
        return made;
    }();
    return texts[sizeIndex].c_str();
}

void BindRow(Statement& upsert, const InstallationSighting& row, int first) {
    upsert.BindInPlace(first, row.serial.View()).BindInPlace(first + 1, ViewOf(row.seenAt));
    upsert.BindInPlace(first + 2, ViewOf(row.clientTime));
    upsert.BindInPlace(first + 3, ViewOf(row.version));
    upsert.BindInPlace(first + 4, ViewOf(row.state)).BindInPlace(first + 5, ViewOf(row.zip5));
    upsert.Bind(first + 6, int64_t{row.automatic}).Bind(first + 7, row.requests);
    upsert.Bind(first + 8, row.newestSent);
}

// One statement of the rows; a row made now holds these requests alone, one there before adds
// its own to them.
bool UpsertStatement(Database& db, size_t sizeIndex, const InstallationSighting* rows,
                     int64_t& added) {
    size_t count = StatementSizes[sizeIndex];
    Statement& upsert = db.Cached(UpsertOf(sizeIndex));
    for (size_t row = 0; row < count; ++row) {
        BindRow(upsert, rows[row], static_cast<int>(row) * ColumnsPerRow + 1);
    }
    const InstallationSighting* end = rows + count;
    while (upsert.Step()) {
        InstallationSighting key;
        key.serial = Serial16(upsert.Text(0));
        const InstallationSighting* found = std::lower_bound(rows, end, key, SerialBefore);
        if (found != end && found->serial == key.serial && upsert.Int(1) == found->requests) {
            ++added;
        }
    }
    bool ok = !upsert.Failed();
    upsert.Reset(); // before the texts bound in place go
    return ok;
}

// A row as the cap orders them: by last_seen, then by serial.
struct SeenAt {
    std::string lastSeen;
    std::string serial;
    bool operator<(const SeenAt& other) const {
        return std::tie(lastSeen, serial) < std::tie(other.lastSeen, other.serial);
    }
};

// Rows read per statement: as many as are to be deleted (a thousand at least), so that the
// reading takes few round trips.
int64_t RowsPerRead(int64_t count) {
    return std::max<int64_t>(count, 1000);
}

// The last of the count rows seen longest ago (nullopt: no row). Rows are read in the order of
// day_first_seen, which is never later than last_seen: once the next row's day_first_seen is
// later than the count-th last_seen kept so far, no row further on was seen earlier. A row seen
// again later on its day is read before the rows seen meanwhile, so the reading goes past the
// count by at most the rows seen again on the same day.
bool LastToDelete(Database& db, int64_t count, std::optional<SeenAt>& last) {
    std::priority_queue<SeenAt> kept; // the count seen longest ago so far, the latest on top
    std::string afterDay, afterSerial;
    for (bool first = true;; first = false) {
        Statement read(db, first ? "SELECT serial, day_first_seen, last_seen FROM installations "
                                   "ORDER BY day_first_seen, serial LIMIT ?"
                                 : "SELECT serial, day_first_seen, last_seen FROM installations "
                                   "WHERE (day_first_seen, serial) > (?, ?) "
                                   "ORDER BY day_first_seen, serial LIMIT ?");
        if (first) {
            read.Bind(1, RowsPerRead(count));
        } else {
            read.Bind(1, afterDay).Bind(2, afterSerial).Bind(3, RowsPerRead(count));
        }
        int64_t rows = 0;
        for (; read.Step(); ++rows) {
            afterDay = read.Text(1);
            afterSerial = read.Text(0);
            if (static_cast<int64_t>(kept.size()) == count && afterDay > kept.top().lastSeen) {
                last = kept.top();
                return true;
            }
            kept.push({read.Text(2), afterSerial});
            if (static_cast<int64_t>(kept.size()) > count) {
                kept.pop();
            }
        }
        if (read.Failed()) {
            return false;
        }
        if (rows < RowsPerRead(count)) {
            break;
        }
    }
    if (!kept.empty()) {
        last = kept.top();
    }
    return true;
}

} // namespace

bool DeleteSeenLongestAgo(Database& db, int64_t count, std::vector<Serial16>& deleted) {
    std::optional<SeenAt> last;
    if (count <= 0 || !LastToDelete(db, count, last)) {
        return count <= 0;
    }
    if (!last) {
        return true;
    }
    // Every row up to the last in the cap's order, found through day_first_seen's index.
    Statement remove(db, "DELETE FROM installations WHERE day_first_seen <= ?1 AND "
                         "(last_seen < ?1 OR (last_seen = ?1 AND serial <= ?2)) RETURNING serial");
    remove.Bind(1, last->lastSeen).Bind(2, last->serial);
    while (remove.Step()) {
        deleted.emplace_back(remove.Text(0));
    }
    return !remove.Failed();
}

void FoldSightings(std::vector<InstallationSighting>& rows) {
    std::stable_sort(rows.begin(), rows.end(), SerialBefore);
    size_t kept = 0;
    for (size_t next = 0; next < rows.size(); ++next) {
        if (kept > 0 && rows[kept - 1].serial == rows[next].serial) {
            InstallationSighting& earlier = rows[kept - 1];
            int64_t requests = earlier.requests + rows[next].requests;
            int64_t newest = std::max(earlier.newestSent, rows[next].newestSent);
            earlier = rows[next];
            earlier.requests = requests;
            earlier.newestSent = newest;
        } else {
            rows[kept++] = rows[next];
        }
    }
    rows.resize(kept);
}

bool UpsertSightings(Database& db, const InstallationSighting* rows, size_t count, int64_t& added) {
    size_t done = 0;
    for (size_t k = 0; k < std::size(StatementSizes) && done < count; ++k) {
        while (count - done >= StatementSizes[k]) {
            if (!UpsertStatement(db, k, rows + done, added)) {
                return false;
            }
            done += StatementSizes[k];
        }
    }
    return true;
}

} // namespace voxserver
