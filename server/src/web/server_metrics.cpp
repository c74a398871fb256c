/*
 * Counts requests, votes and errors as they happen and writes the totals as metrics text when a
 * page is asked for. Request counts and durations are kept in maps under a mutex, the other counts
 * in atomics, so a page is not one snapshot: a vote may be counted while the page is being
 * written. Figures that are not counted here, such as the outbox's and the committer's, are handed
 * to Page by its caller or read from the process at that moment.
 */
#include "web/server_metrics.h"

#include <unistd.h>

#include <cstdio>

#include "storage/database.h"
#include "votes/vote_committer.h"

namespace voxserver {
namespace {

// Indexed by the value of ServerMetrics::Vote: the names must keep the enum's order, and a new
// outcome needs a name here and a place in votes_.
constexpr const char* VoteOutcomes[] = {"stored", "duplicate", "awaiting_confirmation", "refused",
                                        "failed"};

void WriteGauge(std::string& out, const char* name, const char* help, double value) {
    WriteMetricHead(out, name, "gauge", help);
    WriteSample(out, name, "", value);
}

void WriteCounter(std::string& out, const char* name, const char* help, uint64_t value) {
    WriteMetricHead(out, name, "counter", help);
    WriteSample(out, name, "", static_cast<double>(value));
}

void WriteOutbox(std::string& out, const OutboxCounts& outbox) {
    // One head serves the three samples, as the text format allows a metric's type to be given
    // once; the state label tells them apart.
    WriteMetricHead(out, "voxserver_outbox_messages", "gauge",
                    "Messages of the outbox by state (waiting to be sent, sent, failed for good).");
    WriteSample(out, "voxserver_outbox_messages", "state=\"waiting\"",
                static_cast<double>(outbox.waiting));
    WriteSample(out, "voxserver_outbox_messages", "state=\"sent\"",
                static_cast<double>(outbox.sent));
    WriteSample(out, "voxserver_outbox_messages", "state=\"failed\"",
                static_cast<double>(outbox.failed));
}

// Both histograms belong to the committer, which must stay alive while the page is written.
void WriteCommits(std::string& out, const VoteCommitter& committer) {
    WriteMetricHead(out, "voxserver_commit_batch_votes", "histogram",
                    "Votes stored together in one committed transaction.");
    committer.BatchSizes().Write(out, "voxserver_commit_batch_votes", "");
    WriteMetricHead(out, "voxserver_commit_duration_seconds", "histogram",
                    "How long committing a transaction of votes took (its fsync, mostly).");
    committer.CommitSeconds().Write(out, "voxserver_commit_duration_seconds", "");
}

} // namespace

// Counts the whole table in one pass, each message in one state: a message with both sent_at and
// failed_at set counts as sent. SUM over an empty table is NULL, which COALESCE turns into 0. No
// row at all gives nullopt, and Page then leaves the outbox out instead of showing zeros.
std::optional<OutboxCounts> ReadOutboxCounts(Database& db) {
    Statement counts(db, "SELECT COALESCE(SUM(CASE WHEN sent_at IS NULL AND failed_at IS NULL "
                         "THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN sent_at IS NOT NULL "
                         "THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN failed_at IS NOT NULL "
                         "AND sent_at IS NULL THEN 1 ELSE 0 END), 0) FROM outbox");
    if (!counts.Step()) {
        return std::nullopt;
    }
    return OutboxCounts{counts.Int(0), counts.Int(1), counts.Int(2)};
}

void ServerMetrics::CountRequest(std::string_view route, int status,
                                 std::chrono::duration<double> took) {
    // Covers both maps, so that the count and the duration of one request appear together in
    // WriteRequests.
    std::lock_guard<std::mutex> lock(mutex_);
    ++requests_[{std::string(route), status}];
    auto& histogram = durations_[std::string(route)];
    // A route's histogram is made at its first request and kept from then on, so each new route
    // name costs memory for good. The bounds are seconds, from half a millisecond to ten seconds.
    if (!histogram) {
        histogram = std::make_unique<Histogram>(std::initializer_list<double>{
            0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10});
    }
    histogram->Observe(took.count());
}

void ServerMetrics::CountVote(Vote outcome) {
    // Relaxed order is enough for these counters: each is a number of its own, and no other data
    // is published through it.
    votes_[static_cast<size_t>(outcome)].fetch_add(1, std::memory_order_relaxed);
}

void ServerMetrics::CountDroppedRecipients(size_t dropped) {
    dropped_.fetch_add(dropped, std::memory_order_relaxed);
}

void ServerMetrics::CountDatabaseError() {
    databaseErrors_.fetch_add(1, std::memory_order_relaxed);
}

// Holds the mutex until both maps are written, so CountRequest waits meanwhile.
void ServerMetrics::WriteRequests(std::string& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    WriteMetricHead(out, "voxserver_http_requests_total", "counter",
                    "Requests answered, by route and status.");
    // The route goes into the label as it is and must hold no quote, backslash or line feed. The
    // map's order keeps the statuses of one route together.
    for (const auto& [key, count] : requests_) {
        WriteSample(out, "voxserver_http_requests_total",
                    "route=\"" + key.first + "\",status=\"" + std::to_string(key.second) + "\"",
                    static_cast<double>(count));
    }
    WriteMetricHead(out, "voxserver_http_request_duration_seconds", "histogram",
                    "From a request's headers to its answer, by route.");
    for (const auto& [route, histogram] : durations_) {
        histogram->Write(out, "voxserver_http_request_duration_seconds", "route=\"" + route + "\"");
    }
}

void ServerMetrics::WriteVotes(std::string& out) const {
    WriteMetricHead(out, "voxserver_votes_total", "counter", "Votes received, by outcome.");
    // Outcomes that never occurred are written as 0, so every series exists from the first scrape.
    for (size_t i = 0; i < std::size(VoteOutcomes); ++i) {
        WriteSample(out, "voxserver_votes_total",
                    std::string("outcome=\"") + VoteOutcomes[i] + "\"",
                    static_cast<double>(votes_[i].load(std::memory_order_relaxed)));
    }
    WriteCounter(out, "voxserver_dropped_recipients_total",
                 "Recipients dropped from votes: not the voter's offices.", dropped_.load());
}

std::string ServerMetrics::Page(const Now& now) const {
    std::string out;
    WriteRequests(out);
    WriteVotes(out);
    WriteCounter(out, "voxserver_feed_cache_hits_total", "Tailored feeds served from the cache.",
                 feeds_.hits.load());
    WriteCounter(out, "voxserver_feed_cache_misses_total",
                 "Tailored feeds built for a set of offices not cached yet.", feeds_.misses.load());
    WriteCounter(out, "voxserver_database_errors_total",
                 "Votes not stored, and reads that failed, because of the database.",
                 databaseErrors_.load());
    // Absent figures are left out of the page: a 0 would read as a measured value.
    if (now.outbox) {
        WriteOutbox(out, *now.outbox);
    }
    if (now.committer) {
        WriteCommits(out, *now.committer);
    }
    WriteGauge(out, "voxserver_open_connections", "Connections open on the server's port.",
               now.openConnections);
    WriteGauge(out, "process_resident_memory_bytes", "Resident memory of the process.",
               static_cast<double>(ResidentBytes()));
    return out;
}

// Takes the second number of statm, the resident pages, times the page size: 2500 pages of 4096
// bytes are 10240000 bytes. A file that can't be opened or doesn't give two numbers yields 0.
uint64_t ResidentBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) {
        return 0;
    }
    unsigned long long size = 0, resident = 0;
    int read = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

} // namespace voxserver
