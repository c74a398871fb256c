// The stored alert marks (the newest action each installation was sent) read for the feed path
// off the front end's threads. The serials waiting are read together, many to a statement, by a
// thread of its own; a request whose read has not come back within the wait is answered from
// what this server knows, and while a read is late (or the last one failed) every new request
// is so at once: a stalled database holds up no feed.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/serial_table.h"

namespace voxserver {

class Database;

// What a read found for one request.
struct MarkRead {
    bool answered = false;         // false: the database did not answer within the wait
    std::optional<int64_t> stored; // the serial's mark as stored; nullopt: it has no row
};

class MarkReads {
  public:
    using Clock = std::chrono::steady_clock;
    using Done = std::function<void(const MarkRead&)>;
    // Requests waiting at most; beyond, a request is answered at once as not read.
    static constexpr size_t WaitingMax = 100000;

    // Reads location's marks, each request waiting at most wait. before runs on the reader's
    // connection at the start of a round in which some request asked for it.
    MarkReads(std::string location, std::chrono::milliseconds wait,
              std::function<void(Database&)> before);
    ~MarkReads();
    MarkReads(const MarkReads&) = delete;
    MarkReads& operator=(const MarkReads&) = delete;

    // Reads serial's mark (an empty serial: none), after before when withBefore, and calls done
    // once: on the reader's thread, on the one keeping the deadlines, or on this one at once
    // when the database is late.
    void Read(const Serial16& serial, bool withBefore, Done done);
    // From before, on the reader's thread: the requests of the round under way wait for its end
    // however long it takes (the database has just answered; a campaign is being loaded).
    void HoldRound();
    // Answers every request still waiting as not read, and ends the threads (after the
    // reader's exchange under way, which waits 2 s at most).
    void Stop();

  private:
    struct Waiting {
        uint64_t number = 0;
        Serial16 serial;
        bool withBefore = false;
        Clock::time_point deadline;
        Done done;
    };
    // One round's reads: the serials taken, by their requests' numbers below end.
    struct Round {
        std::vector<Serial16> serials;
        bool withBefore = false;
        uint64_t end = 0;
    };
    void ReadRounds();
    void KeepDeadlines();
    // With the lock held: the requests not yet taken, up to a round's worth; false on stop.
    bool TakeRound(std::unique_lock<std::mutex>& lock, Round& round);
    // The marks of the round's serials, sorted by serial; nullopt when the database failed.
    std::optional<std::vector<std::pair<Serial16, int64_t>>> ReadMarks(const Round& round);
    // Answers the round's requests still waiting with what was read.
    void Answer(const Round& round,
                const std::optional<std::vector<std::pair<Serial16, int64_t>>>& marks);

    std::string location_;
    std::chrono::milliseconds wait_;
    std::function<void(Database&)> before_;
    std::unique_ptr<Database> db_; // the reader's own, opened by it

    std::mutex mutex_;
    std::condition_variable work_;  // the reader's: requests to take, or the stop
    std::condition_variable timer_; // the deadline keeper's: a first request, or the stop
    std::deque<Waiting> waiting_;   // in the order they came, so in the order of deadlines
    uint64_t nextNumber_ = 0;
    uint64_t takenBelow_ = 0; // requests numbered below it are in a round
    Clock::time_point roundSince_ = Clock::time_point::max(); // max: no read under way
    // The last round failed: requests are answered at once, and a round without them (retry_)
    // finds when the database answers again.
    bool failed_ = false;
    bool retry_ = false;
    bool holding_ = false;     // the round under way is answered by the reader alone
    bool checkWanted_ = false; // before asked for, by a request answered or not
    bool stopping_ = false;
    std::thread reader_;
    std::thread keeper_;
};

} // namespace voxserver
