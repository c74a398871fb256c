// What each installation reported with its last feed request, and whether it has been sent the
// newest action. Requests are kept in memory and written in batches off the request path, so
// that a feed request never waits for a disk write; a lost batch only loses statistics.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/serial_table.h"
#include "votes/installation_rows.h"
#include "votes/mark_reads.h"
#include "votes/new_serial_limit.h"

namespace voxserver {

class Database;

// Views into the request, valid while it is handled.
struct FeedRequestReport {
    std::string_view serial;
    std::string_view clientTime;
    std::string_view version;
    std::string_view state;
    std::string_view zip5;
    int automatic = 0;
};

// The installations kept, unless the operator says otherwise: a campaign's whole following,
// and at this size the cache below holds every one of them (its shards half full).
inline constexpr int64_t InstallationsMaxDefault = 1000000;

class InstallationTracker {
  public:
    // shared: other servers write the same database, so what this one remembers may be behind
    // it: an installation it does not know, or one about to be alerted to a newer action, is
    // decided with its stored mark, read first (MarkReads). rowsMax: the installations stored at
    // most; beyond it, those seen longest ago are deleted (and forgotten here: one that comes
    // back is a new one).
    explicit InstallationTracker(bool shared = false, int64_t rowsMax = InstallationsMaxDefault)
        : shared_(shared), rowsMax_(rowsMax) {}
    // Reads every installation into the cache when they fit in it; from then on an installation
    // not in the cache is a new one, and costs no read. False when they do not fit.
    bool Preload(Database& db);
    // Records a feed request whose answer carries newestAction (the highest action id in it)
    // when this server's memory can tell whether the installation had been sent that action:
    // then whether not (the answer's alert flag); nullopt when its stored mark must be read
    // first, for SentAfterRead. A serial never seen before is recorded only when limit (if
    // given) lets client bring it.
    std::optional<bool> SentFromMemory(const FeedRequestReport& report, int64_t newestAction,
                                       NewSerialLimit* limit = nullptr,
                                       std::string_view client = {});
    // The same with the stored mark read; a read the database did not answer in time decides
    // from memory alone (a serial not known here is then a new one).
    bool SentAfterRead(const FeedRequestReport& report, int64_t newestAction, const MarkRead& read,
                       NewSerialLimit* limit = nullptr, std::string_view client = {});
    // True when enough requests wait that they should be written now.
    bool Due() const { return pendingCount_ >= PendingMax; }
    // A chore for the writer: writes the requests pending now, up to RowsPerTransaction in each
    // transaction, and ends a transaction early once votesWaiting says votes wait for the
    // writer; true while some of the requests remain. The chore uses this tracker: it runs before
    // the tracker goes.
    std::function<bool(Database&)> FlushChore(std::function<bool()> votesWaiting);
    // Writes the pending requests at once; true when there was nothing to write or it was written.
    bool Flush(Database& db);

  private:
    static constexpr size_t CacheMax = 2000000; // at most 128 MB of tables
    static constexpr size_t PendingMax = 50000;

    // Each commit writes every page it touched to the log again, so large transactions cost
    // least per row (2,000 rows cost about twice as much as 20,000); a vote that comes meanwhile
    // waits no more than one statement's rows (SightingsPerStatement).
    static constexpr size_t RowsPerTransaction = 20000;
    // Requests taken for writing, in the order of their serials, each serial once.
    struct Batch {
        std::vector<InstallationSighting> rows;
        size_t written = 0;
        bool Done() const { return written >= rows.size(); }
    };
    bool WriteSome(Database& db, Batch& batch, size_t rows,
                   const std::function<bool()>& votesWaiting);
    // Within the writer's transaction: the rows stored, counted when not known (or, with other
    // servers adding rows, once an hour); false on an error.
    bool CountRows(Database& db);
    // Within the writer's transaction that added rows: deletes rows beyond rowsMax_, those seen
    // longest ago, their serials kept in evicted; false on an error.
    bool EvictOldest(Database& db, int64_t added, std::vector<Serial16>& evicted);
    // Takes the evicted serials out of the cache.
    void Forget(const std::vector<Serial16>& evicted);

    // What is known of an installation: the newest action sent, and where its pending request
    // sits while that request waits in the shard's current batch.
    struct Known {
        int64_t newest = 0;
        uint32_t slot = 0;
        uint32_t batch = 0; // the shard's batch number when slot was given; 0: none
    };
    // The requests by serial, in shards of their own so that concurrent requests seldom wait.
    static constexpr size_t ShardCount = 16;
    struct Shard {
        std::mutex mutex;
        SerialTable<Known> known;
        std::vector<InstallationSighting> pending;
        uint32_t batch = 1;
    };
    Shard& ShardOf(const Serial16& key);
    // With the shard's lock held: records the request of key, sent before the newest action
    // before (storedRow: the database has its row); whether newestAction is newer.
    bool Record(Shard& shard, const Serial16& key, Known* found, int64_t before, bool storedRow,
                const FeedRequestReport& report, int64_t newestAction, NewSerialLimit* limit,
                std::string_view client);
    // With the shard's lock held: whether key is one no request has brought before.
    bool IsNew(const Known* found, bool storedRow) const;
    // With the shard's lock held: the cache entry of key, made room for when the shard is full.
    Known& EntryFor(Shard& shard, const Serial16& key, Known* found);
    // With the shard's lock held: the request kept in the shard's pending batch.
    void KeepPending(Shard& shard, Known& entry, const Serial16& key,
                     const FeedRequestReport& report, const char* seenAt, int64_t newest);
    Batch TakePending();

    bool shared_;
    std::array<Shard, ShardCount> shards_;
    std::atomic<bool> complete_{false}; // the shards hold every installation of the database
    std::atomic<size_t> pendingCount_{0};
    // Used by the writer alone: the cap, and the rows stored as last counted (-1: not yet).
    int64_t rowsMax_;
    int64_t rows_ = -1;
    std::chrono::steady_clock::time_point countedAt_;
};

// A serial as the program makes it: 1 to 16 letters or digits; anything else is not tracked.
bool IsSerialText(std::string_view serial);
// The time now as "2027-01-03T10:00:00Z", in this thread's own buffer, valid until the thread's
// next call.
const char* UtcNowText();

} // namespace voxserver
