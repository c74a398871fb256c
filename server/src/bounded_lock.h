// A lock that a waiter can give up on at a deadline: the one database connection's turn. Built
// on a condition variable (std::timed_mutex waits in a call that not every ThreadSanitizer
// knows, so its reports would be false).
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace voxserver {

class BoundedLock {
  public:
    void lock() {
        std::unique_lock<std::mutex> guard(mutex_);
        free_.wait(guard, [this] { return !held_; });
        held_ = true;
    }
    bool try_lock() {
        std::lock_guard<std::mutex> guard(mutex_);
        if (held_) {
            return false;
        }
        held_ = true;
        return true;
    }
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline) {
        std::unique_lock<std::mutex> guard(mutex_);
        if (!free_.wait_until(guard, deadline, [this] { return !held_; })) {
            return false;
        }
        held_ = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            held_ = false;
        }
        free_.notify_one();
    }

  private:
    std::mutex mutex_;
    std::condition_variable free_;
    bool held_ = false;
};

} // namespace voxserver
