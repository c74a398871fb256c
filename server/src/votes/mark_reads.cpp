#include "votes/mark_reads.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "storage/database.h"

namespace voxserver {
namespace {

// Serials a statement reads at most: a round of fewer leaves the rest of its parameters unbound,
// which is NULL and matches no row, so that two statements serve every round.
constexpr size_t SmallRead = 16;
constexpr size_t LargeRead = 256;

std::string ReadText(size_t serials) {
    std::string sql = "SELECT serial, newest_item_sent FROM installations WHERE serial IN (?";
    for (size_t k = 1; k < serials; ++k) {
        sql += ", ?";
    }
    return sql + ")";
}

// Made once and kept for the life of the process: each connection finds its statement by the
// text's address.
const char* ReadOf(size_t serials) {
    static const std::string small = ReadText(SmallRead);
    static const std::string large = ReadText(LargeRead);
    return serials <= SmallRead ? small.c_str() : large.c_str();
}

bool SerialBefore(const std::pair<Serial16, int64_t>& a, const std::pair<Serial16, int64_t>& b) {
    return std::memcmp(a.first.bytes.data(), b.first.bytes.data(), a.first.bytes.size()) < 0;
}

} // namespace

MarkReads::MarkReads(std::string location, std::chrono::milliseconds wait,
                     std::function<void(Database&)> before)
    : location_(std::move(location)), wait_(wait), before_(std::move(before)) {
    reader_ = std::thread([this] { ReadRounds(); });
    keeper_ = std::thread([this] { KeepDeadlines(); });
}

MarkReads::~MarkReads() {
    Stop();
}

void MarkReads::Read(const Serial16& serial, bool withBefore, Done done) {
    auto now = Clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool late = roundSince_ != Clock::time_point::max() && now - roundSince_ > wait_;
        // The next round runs before even when this request is answered without it.
        checkWanted_ = checkWanted_ || withBefore;
        retry_ = retry_ || failed_;
        if (withBefore || failed_) {
            work_.notify_one();
        }
        if (!stopping_ && !late && !failed_ && waiting_.size() < WaitingMax) {
            waiting_.push_back({nextNumber_++, serial, withBefore, now + wait_, std::move(done)});
            timer_.notify_one();
            work_.notify_one();
            return;
        }
    }
    done(MarkRead{});
}

void MarkReads::HoldRound() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
}

void MarkReads::Stop() {
    std::deque<Waiting> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ && !reader_.joinable()) {
            return;
        }
        stopping_ = true;
        left.swap(waiting_);
    }
    work_.notify_all();
    timer_.notify_all();
    for (Waiting& request : left) {
        request.done(MarkRead{});
    }
    // The reader may be waiting for the database: a read under way ends before it does.
    if (keeper_.joinable()) {
        keeper_.join();
    }
    if (reader_.joinable()) {
        reader_.join();
    }
}

bool MarkReads::TakeRound(std::unique_lock<std::mutex>& lock, Round& round) {
    work_.wait(lock, [this] {
        return stopping_ || retry_ || checkWanted_ ||
               (!waiting_.empty() && waiting_.back().number >= takenBelow_);
    });
    if (stopping_) {
        return false;
    }
    retry_ = false;
    round.withBefore = checkWanted_;
    checkWanted_ = false;
    // The requests before takenBelow_ that are still waiting sit at the front.
    auto first = std::find_if(waiting_.begin(), waiting_.end(),
                              [this](const Waiting& w) { return w.number >= takenBelow_; });
    for (auto it = first; it != waiting_.end() && round.serials.size() < LargeRead; ++it) {
        if (!it->serial.Empty()) {
            round.serials.push_back(it->serial);
        }
        round.withBefore = round.withBefore || it->withBefore;
        round.end = it->number + 1;
    }
    takenBelow_ = std::max(takenBelow_, round.end);
    roundSince_ = Clock::now();
    return true;
}

void MarkReads::ReadRounds() {
    while (true) {
        Round round;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!TakeRound(lock, round)) {
                return;
            }
        }
        if (!db_) {
            std::string error;
            db_ = Database::OpenForReading(location_, error);
            if (db_) {
                // Each exchange, and opening the connection again once it was lost or given
                // up, waits at most this long: then the round fails and is tried again.
                db_->SetBusyWait(std::chrono::seconds(2));
                // A plan kept from when installations was nearly empty would scan the whole
                // table for every round once it has grown: each read is planned afresh.
                if (db_->Kind() == Engine::Postgres) {
                    db_->Exec("SET plan_cache_mode = force_custom_plan");
                }
            }
        }
        if (db_ && round.withBefore && before_) {
            before_(*db_);
        }
        auto marks = ReadMarks(round);
        Answer(round, marks);
        if (!marks) { // tried again after a pause
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping_; });
        }
    }
}

std::optional<std::vector<std::pair<Serial16, int64_t>>> MarkReads::ReadMarks(const Round& round) {
    if (!db_) {
        return std::nullopt;
    }
    std::vector<std::pair<Serial16, int64_t>> marks;
    // One statement at least: a round of no serial still finds whether the database answers.
    for (size_t start = 0; start == 0 || start < round.serials.size(); start += LargeRead) {
        size_t count = std::min(LargeRead, round.serials.size() - start);
        Statement& read = db_->Cached(ReadOf(count));
        for (size_t k = 0; k < count; ++k) {
            read.BindInPlace(static_cast<int>(k) + 1, round.serials[start + k].View());
        }
        while (read.Step()) {
            marks.emplace_back(Serial16(read.Text(0)), std::max<int64_t>(0, read.Int(1)));
        }
        bool failed = read.Failed();
        read.Reset(); // ends the read: a kept statement must not hold the snapshot
        if (failed) {
            return std::nullopt;
        }
    }
    std::sort(marks.begin(), marks.end(), SerialBefore);
    return marks;
}

void MarkReads::Answer(const Round& round,
                       const std::optional<std::vector<std::pair<Serial16, int64_t>>>& marks) {
    std::vector<Waiting> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        roundSince_ = Clock::time_point::max();
        failed_ = !marks.has_value();
        holding_ = false;
        while (!waiting_.empty() && waiting_.front().number < round.end) {
            finished.push_back(std::move(waiting_.front()));
            waiting_.pop_front();
        }
    }
    for (Waiting& request : finished) {
        MarkRead read;
        read.answered = marks.has_value();
        if (marks && !request.serial.Empty()) {
            std::pair<Serial16, int64_t> key{request.serial, 0};
            auto found = std::lower_bound(marks->begin(), marks->end(), key, SerialBefore);
            if (found != marks->end() && found->first == request.serial) {
                read.stored = found->second;
            }
        }
        request.done(read);
    }
}

void MarkReads::KeepDeadlines() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // The requests of a round held wait for the reader; those after it keep their deadlines.
        auto first = !holding_ ? waiting_.begin()
                               : std::find_if(waiting_.begin(), waiting_.end(),
                                              [this](auto& w) { return w.number >= takenBelow_; });
        if (first == waiting_.end()) {
            timer_.wait(lock);
            continue;
        }
        auto now = Clock::now();
        Clock::time_point deadline = first->deadline; // a copy: the request may go
        if (deadline > now) {
            timer_.wait_until(lock, deadline);
            continue;
        }
        auto last = first;
        while (last != waiting_.end() && last->deadline <= now) {
            ++last;
        }
        std::vector<Waiting> expired(std::make_move_iterator(first), std::make_move_iterator(last));
        waiting_.erase(first, last);
        lock.unlock();
        for (Waiting& request : expired) {
            request.done(MarkRead{});
        }
        lock.lock();
    }
}

} // namespace voxserver
