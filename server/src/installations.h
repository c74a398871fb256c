// What each installation reported with its last feed request, and whether it has been sent the
// newest action. Requests are kept in memory and written in batches off the request path, so
// that a feed request never waits for a disk write; a lost batch only loses statistics.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace voxserver {

class Database;
class ReadPool;

struct FeedRequestReport {
    std::string serial;
    std::string clientTime;
    std::string version;
    std::string state;
    std::string zip5;
    int automatic = 0;
};

class InstallationTracker {
  public:
    // An installation not seen since the start is looked up through readers.
    explicit InstallationTracker(ReadPool& readers) : readers_(readers) {}
    // The newest action id this installation has been sent (0 when never seen).
    int64_t NewestSent(const std::string& serial);
    // Records a request and the newest action id the answer carried.
    void Record(const FeedRequestReport& report, int64_t newestSent);
    // True when enough requests wait that they should be written now.
    bool Due() const;
    // A chore for the writer: writes the requests pending now, a few thousand per transaction;
    // true while some of them remain.
    std::function<bool(Database&)> FlushChore();
    // Writes the pending requests at once; true when there was nothing to write or it was written.
    bool Flush(Database& db);

  private:
    struct Pending {
        FeedRequestReport report;
        std::string seenAt;
        int64_t requests = 0;
        int64_t newestSent = 0;
    };
    static constexpr size_t CacheMax = 200000;
    static constexpr size_t PendingMax = 50000;

    static constexpr size_t RowsPerTransaction = 2000;
    using Batch = std::unordered_map<std::string, Pending>;
    static bool WriteSome(Database& db, Batch& batch, size_t rows);

    ReadPool& readers_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, int64_t> newest_; // serial -> newest action sent
    std::unordered_map<std::string, Pending> pending_;
};

// A serial as the program makes it: 1 to 16 letters or digits; anything else is not tracked.
bool IsSerialText(const std::string& serial);
std::string UtcNow();

} // namespace voxserver
