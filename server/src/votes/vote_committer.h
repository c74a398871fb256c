// The one connection that writes while the server runs, on a thread of its own. Votes queue up
// and commit together: every vote waiting when a commit starts shares its transaction and its
// fsync, and each vote's answer goes out only once that commit is durable. Between the votes the
// thread runs chores (the installations' batches); a vote that comes while one runs waits only
// until the chore's next step, which ends its transaction early when votes wait.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/metrics.h"
#include "campaign/campaign.h"
#include "votes/vote_intake.h"
#include "votes/vote_store.h"

namespace voxserver {

class Database;

struct VoteJob {
    // Past this the vote is answered Failed and not stored: its client should not wait on a
    // database another process holds locked.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::shared_ptr<const void> keepAlive; // owns campaign and action while the job waits
    const Campaign* campaign = nullptr;
    const PublishedItem* action = nullptr;
    VoteSubmission vote;
    std::string client; // the address it came from, for the bounds on votes
    // Called on the writer's thread once the outcome is durable (or known to have failed).
    std::function<void(StoreOutcome, const std::string& error)> done;
};

// A chore runs a step at a time with the write connection; it returns true while it has more to
// do, and is called again after any votes that came meanwhile.
using WriterChore = std::function<bool(Database&)>;

class VoteCommitter {
  public:
    static constexpr size_t BatchMax = 256;
    // How long a chore waits for another process's lock before it gives up for now.
    static constexpr std::chrono::milliseconds ChoreBusyWait{1000};
    // Votes waiting for their voter's confirmation get their links after the votes queued, but
    // never later than this after the first of them: the e-mail goes within a second.
    static constexpr std::chrono::milliseconds LinkWaitMax{500};
    // After a link job that failed, or found another server at it, the next try.
    static constexpr std::chrono::milliseconds LinkRetry{1000};

    VoteCommitter() = default;
    ~VoteCommitter();
    VoteCommitter(const VoteCommitter&) = delete;
    VoteCommitter& operator=(const VoteCommitter&) = delete;

    // lost: told once, on the writer's thread, when the database file is found removed or
    // replaced; from then on every vote is answered Failed without being stored. policy: the
    // writer's confirmations and bounds on votes.
    bool Start(const std::string& dbPath, std::string& error,
               std::function<void(const std::string&)> lost = nullptr, VotePolicy policy = {});
    // After Stop, a vote is answered Failed at once.
    void Submit(VoteJob job);
    void Post(WriterChore chore);
    // Commits the votes queued, runs the chores to their end, and stops the thread.
    void Stop();
    // True while votes wait for the writer: a long chore should end its transaction soon.
    bool VotesWaiting() const { return waiting_.load(std::memory_order_relaxed) > 0; }
    // The database's file was removed or replaced: votes are refused until a restart.
    bool DatabaseLost() const { return lost_.load(std::memory_order_relaxed); }
    // Transactions committed with votes in them.
    uint64_t Commits() const { return commits_; }
    // Votes per transaction, and how long each commit took (its fsync, mostly).
    const Histogram& BatchSizes() const { return batchSizes_; }
    const Histogram& CommitSeconds() const { return commitSeconds_; }
    // The write connection, for the caller's own use once stopped.
    Database& Writer() { return *db_; }

  private:
    void Run();
    void CommitBatch(std::deque<VoteJob>& batch);
    // A savepoint statement; RELEASE of the one open (releaseOpen) then a new SAVEPOINT.
    bool RunSavepoint(const char* sql, std::string& error);
    bool NextSavepoint(bool releaseOpen, std::string& error);
    // Each vote of batch stored inside the caller's transaction, in a savepoint of its own.
    void StoreEach(std::deque<VoteJob>& batch, std::vector<StoreOutcome>& outcomes,
                   std::vector<std::string>& errors);
    // On PostgreSQL without savepoints: the votes that are one statement each sent ahead
    // together, a round trip for them all; false at the first vote that fails.
    bool SendEach(std::deque<VoteJob>& batch, std::vector<StoreOutcome>& outcomes,
                  std::vector<std::string>& errors);
    // The answers of the votes sent (their indexes in sent, emptied); false when one failed.
    bool CollectSent(std::vector<size_t>& sent, std::vector<StoreOutcome>& outcomes,
                     std::vector<std::string>& errors);
    // One transaction for the batch, its outcomes filled in; false (nothing committed) when a
    // vote failed without savepoints.
    bool TryBatch(std::deque<VoteJob>& batch, std::vector<StoreOutcome>& outcomes,
                  std::vector<std::string>& errors, bool savepoints);
    // On SQLite, the links of the votes waiting (the batch's among them) made in the batch's
    // transaction before its commit; Failed when not tried, or rolled back.
    LinkRound LinkInBatch(const std::vector<StoreOutcome>& outcomes);
    // One step of the links of the votes waiting for confirmation (LinkWaitingVotes).
    void MarkLinksDue();
    void LinkStep(bool stopping);
    // False once the file is gone: then every vote of outcomes is made Failed with the cause.
    bool StillStored(std::vector<StoreOutcome>& outcomes, std::vector<std::string>& errors);

    std::unique_ptr<Database> db_;
    std::unique_ptr<VoteWriter> writer_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<VoteJob> votes_;
    std::deque<WriterChore> chores_;
    std::atomic<uint64_t> commits_{0};
    Histogram batchSizes_{1, 2, 4, 8, 16, 32, 64, 128, 256};
    Histogram commitSeconds_{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1};
    std::atomic<size_t> waiting_{0}; // votes_.size(), read without the mutex
    std::function<void(const std::string&)> onLost_;
    std::atomic<bool> lost_{false};
    std::string lostWhy_; // the writer thread's alone
    // Votes wait for their links since linksDueSince_; the next step not before linksAt_ (the
    // writer thread's alone). At the start, a round for those left by a previous run.
    bool linksDue_ = true;
    bool batchLinkedAll_ = false; // the last batch's commit left no vote waiting for its link
    std::chrono::steady_clock::time_point linksDueSince_{};
    std::chrono::steady_clock::time_point linksAt_{};
    bool stopping_ = false;
    bool running_ = false;
};

} // namespace voxserver
