// Which connections the HTTP front end serves, and for how long: one client address holds only
// so many connections over every event loop, and each request must arrive whole within a
// deadline of its connection's start. Knows sockets, not the HTTP library.
#pragma once
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace voxserver {

// Connections held by each client address, over every event loop.
class AddressCounts {
  public:
    using Key = std::array<uint8_t, 17>; // the family, then the address's bytes

    static Key KeyOf(const sockaddr* address);
    // Counts one more connection of key; its new count.
    unsigned Add(const Key& key);
    void Remove(const Key& key);

  private:
    struct KeyHash {
        size_t operator()(const Key& key) const {
            return std::hash<std::string_view>{}(
                std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
        }
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<Key, unsigned, KeyHash> counts;
    };
    static constexpr size_t ShardCount = 16;
    Shard& ShardOf(const Key& key) { return shards_[KeyHash{}(key) % ShardCount]; }
    std::array<Shard, ShardCount> shards_;
};

// The deadline of every connection whose request has not yet arrived whole, kept by descriptor
// (the kernel gives the lowest free ones, below the open-file limit): a connection costs no
// allocation. A watcher thread shuts the late ones; the HTTP library then sees the end of the
// stream and closes them itself.
class ArrivalDeadlines {
  public:
    ArrivalDeadlines() = default;
    ~ArrivalDeadlines() { Stop(); }
    ArrivalDeadlines(const ArrivalDeadlines&) = delete;
    ArrivalDeadlines& operator=(const ArrivalDeadlines&) = delete;

    bool Start(std::chrono::milliseconds deadline, std::string& error);
    void Stop();
    // Holds connection (the library's, only compared) on fd to the deadline; false when fd is
    // beyond the table.
    bool Watch(const void* connection, int fd);
    // The request arrived whole, or the connection closed: no longer watched.
    void Forget(const void* connection, int fd);

  private:
    using Clock = std::chrono::steady_clock;
    struct Arrival {
        const void* connection; // nullptr: none
        Clock::rep deadline;
    };
    struct FreeArrivals {
        void operator()(Arrival* table) const;
    };
    void WatchLoop();

    std::chrono::milliseconds deadline_{10000};
    std::mutex mutex_;
    // Zeroed pages: only the descriptors used are ever touched.
    std::unique_ptr<Arrival[], FreeArrivals> arrivals_;
    size_t size_ = 0;
    size_t top_ = 0; // one past the highest descriptor given a deadline
    std::thread watcher_;
    std::mutex watcherMutex_;
    std::condition_variable watcherSignal_;
    bool watcherStop_ = false;
};

// The two together, as each connection meets them.
class ConnectionAdmission {
  public:
    bool Start(std::chrono::milliseconds deadline, unsigned perAddress, std::string& error);
    void Stop() { deadlines_.Stop(); }

    // A connection accepted. Returns whether it was counted against its client's address (then
    // Left must be told when it closes). One over the bound, or that cannot be held to the
    // deadline, is shut and not served.
    bool Arrived(const void* connection, int fd, const sockaddr* client);
    void ArrivedWhole(const void* connection, int fd) { deadlines_.Forget(connection, fd); }
    void Left(const void* connection, int fd, const sockaddr* client, bool counted);

  private:
    unsigned perAddress_ = 32;
    AddressCounts counts_;
    ArrivalDeadlines deadlines_;
};

} // namespace voxserver
