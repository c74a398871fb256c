#include "web/connection_admission.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "web/listeners.h"

namespace voxserver {

AddressCounts::Key AddressCounts::KeyOf(const sockaddr* address) {
    Key key{};
    key[0] = static_cast<uint8_t>(address->sa_family);
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        std::memcpy(&key[1], &v4->sin_addr, sizeof v4->sin_addr);
    } else if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        std::memcpy(&key[1], &v6->sin6_addr, sizeof v6->sin6_addr);
    }
    return key;
}

unsigned AddressCounts::Add(const Key& key) {
    Shard& shard = ShardOf(key);
    std::lock_guard<std::mutex> lock(shard.mutex);
    return ++shard.counts[key];
}

void AddressCounts::Remove(const Key& key) {
    Shard& shard = ShardOf(key);
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto found = shard.counts.find(key);
    if (found != shard.counts.end() && --found->second == 0) {
        shard.counts.erase(found);
    }
}

void ArrivalDeadlines::FreeArrivals::operator()(Arrival* table) const {
    std::free(table);
}

bool ArrivalDeadlines::Start(std::chrono::milliseconds deadline, std::string& error) {
    deadline_ = deadline;
    size_ = DescriptorLimit();
    arrivals_.reset(static_cast<Arrival*>(std::calloc(size_, sizeof(Arrival))));
    if (!arrivals_) {
        error = "not enough memory for " + std::to_string(size_) + " connections";
        return false;
    }
    watcherStop_ = false;
    watcher_ = std::thread([this] { WatchLoop(); });
    return true;
}

void ArrivalDeadlines::Stop() {
    if (!watcher_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(watcherMutex_);
        watcherStop_ = true;
    }
    watcherSignal_.notify_all();
    watcher_.join();
}

bool ArrivalDeadlines::Watch(const void* connection, int fd) {
    auto slot = static_cast<size_t>(fd);
    if (fd < 0 || slot >= size_) {
        return false;
    }
    auto deadline = (Clock::now() + deadline_).time_since_epoch().count();
    std::lock_guard<std::mutex> lock(mutex_);
    arrivals_[slot] = {connection, deadline};
    top_ = std::max(top_, slot + 1);
    return true;
}

void ArrivalDeadlines::Forget(const void* connection, int fd) {
    if (fd < 0 || static_cast<size_t>(fd) >= size_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Arrival& arrival = arrivals_[static_cast<size_t>(fd)];
    if (arrival.connection == connection) {
        arrival.connection = nullptr;
    }
}

// The library closes a connection only after Forget is told, so a descriptor in the table is
// still that connection's.
void ArrivalDeadlines::WatchLoop() {
    auto period =
        std::clamp(deadline_ / 8, std::chrono::milliseconds(20), std::chrono::milliseconds(500));
    std::unique_lock<std::mutex> lock(watcherMutex_);
    while (!watcherStop_) {
        watcherSignal_.wait_for(lock, period);
        auto now = Clock::now().time_since_epoch().count();
        std::lock_guard<std::mutex> arrivalsLock(mutex_);
        for (size_t fd = 0; fd < top_; ++fd) {
            Arrival& arrival = arrivals_[fd];
            if (arrival.connection && arrival.deadline <= now) {
                shutdown(static_cast<int>(fd), SHUT_RDWR);
                arrival.connection = nullptr;
            }
        }
    }
}

bool ConnectionAdmission::Start(std::chrono::milliseconds deadline, unsigned perAddress,
                                std::string& error) {
    perAddress_ = perAddress;
    return deadlines_.Start(deadline, error);
}

bool ConnectionAdmission::Arrived(const void* connection, int fd, const sockaddr* client) {
    bool counted = false;
    if (perAddress_ != 0 && client) {
        counted = true;
        if (counts_.Add(AddressCounts::KeyOf(client)) > perAddress_) {
            // The library sees the end of the stream and closes the connection itself.
            shutdown(fd, SHUT_RDWR);
            return counted;
        }
    }
    if (!deadlines_.Watch(connection, fd)) {
        shutdown(fd, SHUT_RDWR); // cannot be held to the deadline: not served
    }
    return counted;
}

void ConnectionAdmission::Left(const void* connection, int fd, const sockaddr* client,
                               bool counted) {
    deadlines_.Forget(connection, fd);
    if (counted && client) {
        counts_.Remove(AddressCounts::KeyOf(client));
    }
}

} // namespace voxserver
