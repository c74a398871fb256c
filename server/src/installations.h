// What each installation reported with its last feed request, and whether it has been sent the
// newest action. Requests are kept in memory and written in batches, so that a feed request
// costs no disk write; a lost batch only loses statistics.
#pragma once
#include <cstdint>
#include <mutex>

#include "bounded_lock.h"
#include <string>
#include <unordered_map>
#include <vector>

namespace voxserver {

class Database;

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
    // db is shared with the server and guarded by dbMutex.
    InstallationTracker(Database& db, BoundedLock& dbMutex) : db_(db), dbMutex_(dbMutex) {}
    // The newest action id this installation has been sent (0 when never seen).
    int64_t NewestSent(const std::string& serial);
    // Records a request and the newest action id the answer carried.
    void Record(const FeedRequestReport& report, int64_t newestSent);
    // Writes the pending requests; true when there was nothing to write or it was written.
    bool Flush();

  private:
    struct Pending {
        FeedRequestReport report;
        std::string seenAt;
        int64_t requests = 0;
        int64_t newestSent = 0;
    };
    static constexpr size_t CacheMax = 200000;
    static constexpr size_t PendingMax = 50000;

    Database& db_;
    BoundedLock& dbMutex_;
    std::mutex mutex_;
    std::unordered_map<std::string, int64_t> newest_; // serial -> newest action sent
    std::unordered_map<std::string, Pending> pending_;
};

// A serial as the program makes it: 1 to 16 letters or digits; anything else is not tracked.
bool IsSerialText(const std::string& serial);
std::string UtcNow();

} // namespace voxserver
