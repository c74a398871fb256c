// Which connections the HTTP front end serves, and for how long: one client address (an IPv6
// /64) holds only so many connections over every event loop, those beyond are answered busy
// while that is cheap; each request must arrive whole within a deadline of its connection's
// start; an answer the client does not read keeps its connection counted until the kernel has
// sent it, within the deadline. Knows sockets, not the HTTP library.
#pragma once
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace voxserver {

// Connections held by each client address, over every event loop.
class AddressCounts {
  public:
    using Key = std::array<uint8_t, 17>; // the family, then the address's bytes

    // An IPv6 address counts by its /64 (what one subscriber is given); an IPv4 address mapped
    // into IPv6 as itself.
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

    // round: called on the watcher's thread at each of its rounds.
    bool Start(std::chrono::milliseconds deadline, std::function<void()> round, std::string& error);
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
    std::function<void()> round_;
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

// Answers the library has closed on while the kernel still holds bytes of them the client has
// not taken: each socket kept open (a copy of its descriptor) and its address's count held until
// the bytes are gone, or reset at its deadline, so that a client that never reads cannot leave
// orphaned sockets full of answers behind.
class UnsentAnswers {
  public:
    ~UnsentAnswers() { Release(); }
    // Keeps fd's socket when bytes of it are unsent; false (nothing kept) when none are.
    bool Hold(int fd, const AddressCounts::Key& key, std::chrono::steady_clock::time_point until);
    // Lets go of the sockets whose bytes are gone or whose time is up; their keys, to count out.
    std::vector<AddressCounts::Key> Sweep(std::chrono::steady_clock::time_point now);
    void Release();

  private:
    struct Held {
        int fd;
        AddressCounts::Key key;
        std::chrono::steady_clock::time_point until;
    };
    std::mutex mutex_;
    std::vector<Held> held_;
};

struct AdmissionOptions {
    std::chrono::milliseconds deadline{10000};
    unsigned perAddress = 32; // 0: no bound
    // Each connection's kernel send buffer: what one unread answer can leave in the kernel.
    int sendBuffer = 64 * 1024;
};

// The way a connection was let in, kept by the library with the connection.
enum class Admitted : uintptr_t {
    Shut = 0,    // not served (beyond even the busy answers, or not to be watched)
    Counted = 1, // served, counted against its address
    Busy = 2,    // over its address's bound: answered 503 with Retry-After as soon as it asks
    Served = 3,  // served, no bound
};

// All of it, as each connection meets it.
class ConnectionAdmission {
  public:
    bool Start(const AdmissionOptions& options, std::string& error);
    void Stop();
    // Gives a listening socket the connections' send buffer: each connection accepted from it
    // takes it over, with no call of its own.
    void PrepareListener(int fd) const;

    Admitted Arrived(const void* connection, int fd, const sockaddr* client);
    void ArrivedWhole(const void* connection, int fd) { deadlines_.Forget(connection, fd); }
    void Left(const void* connection, int fd, const sockaddr* client, Admitted admitted);

  private:
    void Round();

    AdmissionOptions options_;
    AddressCounts counts_; // connections served, and answers unsent
    AddressCounts busy_;   // busy answers under way
    ArrivalDeadlines deadlines_;
    UnsentAnswers unsent_;
};

} // namespace voxserver
