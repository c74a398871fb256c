/*
 * Keeps statistics on the installations that ask for the feed, without a database write per
 * request. Record gathers requests in memory by serial, and Due tells when enough serials wait.
 * FlushChore or Flush then takes the waiting batch and writes it through WriteSome. NewestSent
 * answers from memory first and reads the database only for a serial it does not know. The mutex
 * guards the two maps and is not held during database work.
 */
#include "installations.h"

#include <ctime>

#include "read_pool.h"
#include "sqlite_db.h"

namespace voxserver {

bool IsSerialText(const std::string& serial) {
    if (serial.empty() || serial.size() > 16) {
        return false;
    }
    for (char c : serial) {
        // The ranges are spelt out so that the answer does not depend on the locale, as isalnum
        // would.
        bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

std::string UtcNow() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills a local struct, where gmtime would share one between threads. The text has a
    // fixed width, largest unit first, so comparing two of them as text compares the times.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

int64_t InstallationTracker::NewestSent(const std::string& serial) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = newest_.find(serial);
        if (found != newest_.end()) {
            return found->second;
        }
    }
    int64_t newest = 0;
    std::string error;
    // When no reader can be had, the answer stays 0, the same as for a serial not yet stored.
    if (ReadPool::Lease db = readers_.Take(error)) {
        Statement find(*db, "SELECT newest_item_sent FROM installations WHERE serial = ?");
        find.Bind(1, serial);
        if (find.Step()) {
            newest = find.Int(0);
        }
    }
    // The lock was released during the read, so a request may have been recorded meanwhile; a
    // waiting entry is newer than the row just read and wins over it.
    std::lock_guard<std::mutex> lock(mutex_);
    auto pending = pending_.find(serial);
    return pending != pending_.end() ? pending->second.newestSent : newest;
}

void InstallationTracker::Record(const FeedRequestReport& report, int64_t newestSent) {
    std::string seenAt = UtcNow();
    std::lock_guard<std::mutex> lock(mutex_);
    // The whole cache is dropped when full, which bounds its memory simply; the requests waiting
    // in pending_ are not touched.
    if (newest_.size() >= CacheMax) {
        newest_.clear();
    }
    int64_t& newest = newest_[report.serial];
    newest = std::max(newest, newestSent);
    Pending& pending = pending_[report.serial];
    // The last report replaces the earlier one while the requests add up: three requests between
    // two flushes make one row with the newest details and a count of 3.
    pending.report = report;
    pending.seenAt = std::move(seenAt);
    pending.requests += 1;
    pending.newestSent = newest;
}

bool InstallationTracker::Due() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size() >= PendingMax;
}

std::function<bool(Database&)> InstallationTracker::FlushChore() {
    // The batch is shared because std::function must be copyable, and because the rows left over
    // have to survive from one call to the next.
    auto batch = std::make_shared<Batch>();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch->swap(pending_);
    }
    return [batch](Database& db) {
        if (!WriteSome(db, *batch, RowsPerTransaction)) {
            batch->clear(); // statistics only: a batch that cannot be written is dropped
        }
        // True asks for another call: each one writes at most RowsPerTransaction rows, so other
        // writers get their turn between the transactions.
        return !batch->empty();
    };
}

bool InstallationTracker::Flush(Database& db) {
    Batch batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(pending_);
    }
    // Takes everything in one transaction, unlike FlushChore. The batch is local, so after false
    // its rows are gone.
    return WriteSome(db, batch, batch.size());
}

// Writes (and takes out of batch) up to rows requests in one transaction.
bool InstallationTracker::WriteSome(Database& db, Batch& batch, size_t rows) {
    if (batch.empty()) {
        return true;
    }
    Transaction transaction(db);
    if (!transaction.Began()) {
        return false;
    }
    // A new serial gets the same time as first_seen and last_seen; a known one keeps its
    // first_seen. Requests are added, so 5 stored and 3 waiting give 8, and newest_item_sent can
    // only grow.
    Statement upsert(db, "INSERT INTO installations (serial, first_seen, last_seen, "
                         "client_time, version, state, zip5, auto, requests, newest_item_sent) "
                         "VALUES (?1, ?2, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
                         "ON CONFLICT (serial) DO UPDATE SET last_seen = excluded.last_seen, "
                         "client_time = excluded.client_time, version = excluded.version, "
                         "state = excluded.state, zip5 = excluded.zip5, auto = excluded.auto, "
                         "requests = requests + excluded.requests, newest_item_sent = "
                         "max(newest_item_sent, excluded.newest_item_sent)");
    for (size_t written = 0; written < rows && !batch.empty(); ++written) {
        auto next = batch.begin();
        const std::string& serial = next->first;
        const Pending& pending = next->second;
        const FeedRequestReport& report = pending.report;
        // SQLite refuses new values on a statement that has been run until it is reset.
        upsert.Reset();
        upsert.Bind(1, serial).Bind(2, pending.seenAt).Bind(3, report.clientTime);
        upsert.Bind(4, report.version).Bind(5, report.state).Bind(6, report.zip5);
        upsert.Bind(7, int64_t{report.automatic}).Bind(8, pending.requests);
        upsert.Bind(9, pending.newestSent);
        if (!upsert.Run()) {
            return false;
        }
        // serial, pending and report refer into this entry, so it may go only after the row has
        // run. Entries leave before the commit, so a failed commit does not bring them back.
        batch.erase(next);
    }
    return transaction.Commit();
}

} // namespace voxserver
