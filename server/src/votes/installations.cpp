#include "votes/installations.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>

#include "storage/database.h"

namespace voxserver {

bool IsSerialText(std::string_view serial) {
    if (serial.empty() || serial.size() > 16) {
        return false;
    }
    for (char c : serial) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

const char* UtcNowText() {
    // Formatted once a second per thread: every request and log line asks for it.
    thread_local std::time_t formattedAt = -1;
    thread_local char text[32];
    std::time_t now = std::time(nullptr);
    if (now != formattedAt) {
        std::tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
        formattedAt = now;
    }
    return text;
}

namespace {

// Copies text into a fixed field, cut to fit, always ended by a zero byte.
template <size_t N> void Keep(std::array<char, N>& field, std::string_view text) {
    size_t length = text.copy(field.data(), N - 1);
    field[length] = '\0';
}

// Statistics, not votes: these commits need not wait for the disk. The next vote's full commit
// makes them durable with it.
struct RelaxedSync {
    Database& db;
    bool sqlite;
    explicit RelaxedSync(Database& d) : db(d), sqlite(d.Kind() == Engine::Sqlite) {
        if (sqlite) {
            db.Exec("PRAGMA synchronous=NORMAL");
        }
    }
    ~RelaxedSync() {
        if (sqlite) {
            db.Exec("PRAGMA synchronous=FULL");
        }
    }
};

} // namespace

InstallationTracker::Shard& InstallationTracker::ShardOf(const Serial16& key) {
    // The high bits: the tables inside a shard use the low ones.
    return shards_[(key.Hash() >> 48) % ShardCount];
}

InstallationTracker::Known& InstallationTracker::EntryFor(Shard& shard, const Serial16& key,
                                                          Known* found) {
    if (found) {
        return *found;
    }
    if (shard.known.Size() >= CacheMax / ShardCount) {
        shard.known.Clear();
        complete_ = false;
        // What waits to be written is still known: it is not in the database yet.
        for (size_t slot = 0; slot < shard.pending.size(); ++slot) {
            const InstallationSighting& waiting = shard.pending[slot];
            if (Known* kept = shard.known.FindOrAdd(waiting.serial).first) {
                *kept = {waiting.newestSent, static_cast<uint32_t>(slot), shard.batch};
            }
        }
    }
    return *shard.known.FindOrAdd(key).first;
}

void InstallationTracker::KeepPending(Shard& shard, Known& entry, const Serial16& key,
                                      const FeedRequestReport& report, const char* seenAt,
                                      int64_t newest) {
    entry.newest = newest;
    if (entry.batch != shard.batch) {
        entry.batch = shard.batch;
        entry.slot = static_cast<uint32_t>(shard.pending.size());
        shard.pending.emplace_back().serial = key;
        ++pendingCount_;
    }
    InstallationSighting& pending = shard.pending[entry.slot];
    Keep(pending.clientTime, report.clientTime);
    Keep(pending.version, report.version);
    Keep(pending.state, report.state);
    Keep(pending.zip5, report.zip5);
    Keep(pending.seenAt, seenAt);
    pending.automatic = report.automatic;
    pending.requests += 1;
    pending.newestSent = newest;
}

bool InstallationTracker::IsNew(const Known* found, bool storedRow) const {
    return !found && !storedRow;
}

bool InstallationTracker::Record(Shard& shard, const Serial16& key, Known* found, int64_t before,
                                 bool storedRow, const FeedRequestReport& report,
                                 int64_t newestAction, NewSerialLimit* limit,
                                 std::string_view client) {
    if (limit && IsNew(found, storedRow) && !limit->Take(client, NewSerialLimit::Clock::now())) {
        return newestAction > 0; // served as a new one, not recorded
    }
    Known& entry = EntryFor(shard, key, found);
    KeepPending(shard, entry, key, report, UtcNowText(), std::max(before, newestAction));
    return newestAction > before;
}

std::optional<bool> InstallationTracker::SentFromMemory(const FeedRequestReport& report,
                                                        int64_t newestAction, NewSerialLimit* limit,
                                                        std::string_view client) {
    Serial16 key(report.serial);
    Shard& shard = ShardOf(key);
    std::lock_guard<std::mutex> lock(shard.mutex);
    Known* found = shard.known.Find(key);
    // Marks only grow: one sent here already covers the action, whatever the others did since.
    if (found && (!shared_ || found->newest >= newestAction)) {
        return Record(shard, key, found, found->newest, true, report, newestAction, limit, client);
    }
    if (!found && !shared_ && complete_) {
        // Every installation is in the cache: this one was never seen.
        return Record(shard, key, nullptr, 0, false, report, newestAction, limit, client);
    }
    return std::nullopt;
}

bool InstallationTracker::SentAfterRead(const FeedRequestReport& report, int64_t newestAction,
                                        const MarkRead& read, NewSerialLimit* limit,
                                        std::string_view client) {
    Serial16 key(report.serial);
    Shard& shard = ShardOf(key);
    std::lock_guard<std::mutex> lock(shard.mutex);
    Known* found = shard.known.Find(key);
    int64_t before = std::max<int64_t>(found ? found->newest : 0, read.stored.value_or(0));
    return Record(shard, key, found, before, read.stored.has_value(), report, newestAction, limit,
                  client);
}

bool InstallationTracker::Preload(Database& db) {
    if (shared_) {
        return false; // other servers add installations: the database is read every time
    }
    Statement count(db, "SELECT COUNT(*) FROM installations");
    if (!count.Step() || count.Int(0) >= static_cast<int64_t>(CacheMax)) {
        return false;
    }
    Statement all(db, "SELECT serial, newest_item_sent FROM installations");
    std::vector<std::pair<Serial16, int64_t>> loaded;
    loaded.reserve(static_cast<size_t>(count.Int(0)));
    while (all.Step()) {
        loaded.emplace_back(Serial16(all.Text(0)), all.Int(1));
    }
    if (all.Failed()) {
        return false;
    }
    for (auto& [key, newest] : loaded) {
        Shard& shard = ShardOf(key);
        std::lock_guard<std::mutex> lock(shard.mutex);
        if (Known* kept = shard.known.FindOrAdd(key).first) {
            kept->newest = std::max(kept->newest, newest);
        }
    }
    complete_ = true;
    return true;
}

InstallationTracker::Batch InstallationTracker::TakePending() {
    Batch batch;
    for (Shard& shard : shards_) {
        std::vector<InstallationSighting> taken;
        {
            std::lock_guard<std::mutex> lock(shard.mutex);
            taken.swap(shard.pending);
            shard.pending.reserve(taken.size()); // the next second is likely as busy
            ++shard.batch;                       // the slots given so far are of the batch taken
            if (shard.batch == 0) {
                shard.batch = 1;
            }
        }
        if (batch.rows.empty()) {
            batch.rows.swap(taken);
        } else {
            batch.rows.insert(batch.rows.end(), taken.begin(), taken.end());
        }
    }
    pendingCount_ = 0;
    FoldSightings(batch.rows);
    return batch;
}

std::function<bool(Database&)> InstallationTracker::FlushChore(std::function<bool()> votesWaiting) {
    auto batch = std::make_shared<Batch>(TakePending());
    return [this, batch, votesWaiting = std::move(votesWaiting)](Database& db) {
        if (!WriteSome(db, *batch, RowsPerTransaction, votesWaiting)) {
            batch->rows.clear(); // statistics only: a batch that cannot be written is dropped
        }
        return !batch->Done();
    };
}

bool InstallationTracker::Flush(Database& db) {
    Batch batch = TakePending();
    return WriteSome(db, batch, batch.rows.size(), {});
}

// Writes (and takes out of batch) up to rows requests in one transaction, fewer when votes wait;
// then the rows beyond the cap go, those seen longest ago first.
bool InstallationTracker::WriteSome(Database& db, Batch& batch, size_t rows,
                                    const std::function<bool()>& votesWaiting) {
    if (batch.Done()) {
        return true;
    }
    RelaxedSync relaxed(db);
    Transaction transaction(db);
    if (!transaction.Began() || !CountRows(db)) {
        return false;
    }
    int64_t addedRows = 0;
    for (size_t written = 0; written < rows && !batch.Done();) {
        if (written > 0 && votesWaiting && votesWaiting()) {
            break;
        }
        size_t count =
            std::min({SightingsPerStatement, rows - written, batch.rows.size() - batch.written});
        if (!UpsertSightings(db, batch.rows.data() + batch.written, count, addedRows)) {
            return false;
        }
        batch.written += count;
        written += count;
    }
    rows_ += addedRows;
    std::vector<Serial16> evicted;
    if (!EvictOldest(db, addedRows, evicted) || !transaction.Commit()) {
        rows_ = -1; // rolled back: counted again next time
        return false;
    }
    Forget(evicted);
    return true;
}

bool InstallationTracker::CountRows(Database& db) {
    auto now = std::chrono::steady_clock::now();
    if (rows_ >= 0 && !(shared_ && now - countedAt_ > std::chrono::hours(1))) {
        return true;
    }
    Statement count(db, "SELECT COUNT(*) FROM installations");
    if (!count.Step()) {
        return false;
    }
    rows_ = count.Int(0);
    countedAt_ = now;
    return true;
}

bool InstallationTracker::EvictOldest(Database& db, int64_t added, std::vector<Serial16>& evicted) {
    if (rows_ <= rowsMax_) {
        return true;
    }
    // As many as this transaction added and a few more (the rest of a lowered cap's excess
    // goes over the next batches): a vote waiting for the writer waits about as long again.
    int64_t excess =
        std::min<int64_t>(rows_ - rowsMax_, added + static_cast<int64_t>(SightingsPerStatement));
    size_t before = evicted.size();
    if (!DeleteSeenLongestAgo(db, excess, evicted)) {
        return false;
    }
    rows_ -= static_cast<int64_t>(evicted.size() - before);
    return true;
}

void InstallationTracker::Forget(const std::vector<Serial16>& evicted) {
    for (const Serial16& key : evicted) {
        Shard& shard = ShardOf(key);
        std::lock_guard<std::mutex> lock(shard.mutex);
        Known* entry = shard.known.Find(key);
        // One asked for again since stays: its pending request writes its row again.
        if (entry && entry->batch != shard.batch) {
            shard.known.Erase(key);
        }
    }
}

} // namespace voxserver
