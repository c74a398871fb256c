// What the server counts while it serves, and the page of Prometheus's text format that shows
// it on the metrics listener (GET /metrics).
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/metrics.h"

namespace voxserver {

class Database;
class VoteCommitter;

// The outbox's messages by state, read from the database for each scrape.
struct OutboxCounts {
    int64_t waiting = 0;
    int64_t sent = 0;
    int64_t failed = 0;
};
std::optional<OutboxCounts> ReadOutboxCounts(Database& db);

class ServerMetrics {
  public:
    // route: one of the server's paths, or "other" (a label of few values).
    void CountRequest(std::string_view route, int status, std::chrono::duration<double> took);
    enum class Vote { Stored, Duplicate, AwaitingConfirmation, Refused, Failed };
    void CountVote(Vote outcome);
    void CountDroppedRecipients(size_t dropped);
    void CountDatabaseError();
    CacheCounts& Feeds() { return feeds_; }

    // What the page shows beyond the counters: read at the scrape.
    struct Now {
        std::optional<OutboxCounts> outbox;
        unsigned openConnections = 0;
        const VoteCommitter* committer = nullptr;
    };
    std::string Page(const Now& now) const;

  private:
    void WriteRequests(std::string& out) const;
    void WriteVotes(std::string& out) const;

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, uint64_t> requests_; // route, status
    std::map<std::string, std::unique_ptr<Histogram>> durations_;
    std::atomic<uint64_t> votes_[5] = {};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> databaseErrors_{0};
    CacheCounts feeds_;
};

// The process's resident memory in bytes (Linux's /proc/self/statm); 0 when unknown.
uint64_t ResidentBytes();

} // namespace voxserver
