/*
 * Limits how many connections an address holds and how long each may take to send its request or
 * drain its answer. Arrived enters a connection in the deadline table and then counts it;
 * ArrivedWhole ends the deadline, and Left undoes the count or hands it to UnsentAnswers. One
 * watcher thread shuts late connections and runs Round, which gives back the counts of answers
 * that have drained or timed out. The tables are shared between threads, each under its own mutex,
 * with the counts split over shards.
 */
#include "web/connection_admission.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "web/listeners.h"

namespace voxserver {

AddressCounts::Key AddressCounts::KeyOf(const sockaddr* address) {
    // Unused bytes stay zero, so equal addresses compare and hash equal. Addresses of other
    // families share one key; address must not be null.
    Key key{};
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        key[0] = AF_INET;
        std::memcpy(&key[1], &v4->sin_addr, sizeof v4->sin_addr);
    } else if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            key[0] = AF_INET;
            std::memcpy(&key[1], &v6->sin6_addr.s6_addr[12], 4);
        } else {
            key[0] = AF_INET6;
            std::memcpy(&key[1], &v6->sin6_addr, 8); // the /64
        }
    }
    return key;
}

unsigned AddressCounts::Add(const Key& key) {
    Shard& shard = ShardOf(key);
    std::lock_guard<std::mutex> lock(shard.mutex);
    // A new key starts at zero, so its first Add returns 1.
    return ++shard.counts[key];
}

void AddressCounts::Remove(const Key& key) {
    Shard& shard = ShardOf(key);
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto found = shard.counts.find(key);
    // Erasing at zero keeps the map to addresses that hold something now; an unknown key is
    // ignored, so a count cannot wrap below zero.
    if (found != shard.counts.end() && --found->second == 0) {
        shard.counts.erase(found);
    }
}

// The table comes from calloc, so it must go back through free, not delete[].
void ArrivalDeadlines::FreeArrivals::operator()(Arrival* table) const {
    std::free(table);
}

bool ArrivalDeadlines::Start(std::chrono::milliseconds deadline, std::function<void()> round,
                             std::string& error) {
    deadline_ = deadline;
    round_ = std::move(round);
    // One entry for each descriptor number below the limit, so a descriptor is its own index.
    size_ = DescriptorLimit();
    arrivals_.reset(static_cast<Arrival*>(std::calloc(size_, sizeof(Arrival))));
    // On failure no watcher has been started, and Stop then returns at once.
    if (!arrivals_) {
        error = "not enough memory for " + std::to_string(size_) + " connections";
        return false;
    }
    watcherStop_ = false;
    watcher_ = std::thread([this] { WatchLoop(); });
    return true;
}

void ArrivalDeadlines::Stop() {
    // Makes a second Stop, or one without a Start, harmless; the destructor relies on this.
    if (!watcher_.joinable()) {
        return;
    }
    {
        // The watcher holds this mutex except while it waits, so the flag cannot be set between
        // its check and its wait and the wake-up be missed. Stop therefore also waits for a round
        // under way, and round must not call Stop.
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
    // Never lowered, so the watcher scans up to the highest descriptor used so far rather than the
    // whole table.
    top_ = std::max(top_, slot + 1);
    return true;
}

void ArrivalDeadlines::Forget(const void* connection, int fd) {
    if (fd < 0 || static_cast<size_t>(fd) >= size_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Arrival& arrival = arrivals_[static_cast<size_t>(fd)];
    // The slot may already be empty or hold another connection; comparing the pointer makes a late
    // or repeated Forget harmless, as when Left follows ArrivedWhole.
    if (arrival.connection == connection) {
        arrival.connection = nullptr;
    }
}

// The library closes a connection only after Forget is told, so a descriptor in the table is
// still that connection's.
void ArrivalDeadlines::WatchLoop() {
    // A 10 s deadline gives 1250 ms, cut to 500 ms, so a late connection is shut up to about half
    // a second after its time; 800 ms gives 100 ms.
    auto period =
        std::clamp(deadline_ / 8, std::chrono::milliseconds(20), std::chrono::milliseconds(500));
    std::unique_lock<std::mutex> lock(watcherMutex_);
    while (!watcherStop_) {
        // An early wake only costs an extra round, since each entry is compared with the clock.
        watcherSignal_.wait_for(lock, period);
        auto now = Clock::now().time_since_epoch().count();
        {
            std::lock_guard<std::mutex> arrivalsLock(mutex_);
            for (size_t fd = 0; fd < top_; ++fd) {
                Arrival& arrival = arrivals_[fd];
                if (arrival.connection && arrival.deadline <= now) {
                    // Done under the table's mutex, so Forget cannot return, and the descriptor be
                    // closed and reused, between the check and this call. Closing here would free
                    // a number the library still owns.
                    shutdown(static_cast<int>(fd), SHUT_RDWR);
                    arrival.connection = nullptr;
                }
            }
        }
        if (round_) {
            round_();
        }
    }
}

namespace {

// Bytes of the socket's answer the kernel has not sent yet (sent but unacknowledged ones are on
// their way and not counted).
int UnsentBytes(int fd) {
    int unsent = 0;
    // A failed query counts as nothing unsent, so the socket is let go rather than held.
    return ioctl(fd, SIOCOUTQNSD, &unsent) == 0 ? unsent : 0;
}

// Closes with a reset: the kernel drops what is unsent at once.
void Reset(int fd) {
    linger now{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    close(fd);
}

} // namespace

bool UnsentAnswers::Hold(int fd, const AddressCounts::Key& key,
                         std::chrono::steady_clock::time_point until) {
    // Must run while fd is still open, before the library closes it.
    if (UnsentBytes(fd) == 0) {
        return false;
    }
    // The library closes its descriptor after this; the copy keeps the socket whole.
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // With no descriptor to spare the answer is not held, and the caller gives the count back at
    // once.
    if (copy < 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    held_.push_back({copy, key, until});
    return true;
}

std::vector<AddressCounts::Key> UnsentAnswers::Sweep(std::chrono::steady_clock::time_point now) {
    std::vector<AddressCounts::Key> released;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = held_.begin(); it != held_.end();) {
        // Drained sockets are closed normally, even past their time; only those with bytes left
        // are reset.
        if (UnsentBytes(it->fd) == 0) {
            close(it->fd);
        } else if (it->until <= now) {
            Reset(it->fd);
        } else {
            ++it;
            continue;
        }
        // The key is saved before erase destroys the entry; the caller must remove one count for
        // each key returned, duplicates included.
        released.push_back(it->key);
        it = held_.erase(it);
    }
    return released;
}

void UnsentAnswers::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Held& held : held_) {
        Reset(held.fd);
    }
    held_.clear();
}

bool ConnectionAdmission::Start(const AdmissionOptions& options, std::string& error) {
    options_ = options;
    return deadlines_.Start(
        options.deadline, [this] { Round(); }, error);
}

void ConnectionAdmission::Stop() {
    // The watcher is joined first, so no Round is running when the held sockets are reset.
    deadlines_.Stop();
    unsent_.Release();
}

void ConnectionAdmission::Round() {
    for (const AddressCounts::Key& key : unsent_.Sweep(std::chrono::steady_clock::now())) {
        counts_.Remove(key);
    }
}

void ConnectionAdmission::PrepareListener(int fd) const {
    // Uses the options Start stored, so Start comes first; 0 leaves the system's buffer size.
    if (options_.sendBuffer > 0) {
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &options_.sendBuffer, sizeof options_.sendBuffer);
    }
}

Admitted ConnectionAdmission::Arrived(const void* connection, int fd, const sockaddr* client) {
    if (!deadlines_.Watch(connection, fd)) {
        shutdown(fd, SHUT_RDWR); // cannot be held to the deadline: not served
        return Admitted::Shut;
    }
    if (options_.perAddress == 0 || !client) {
        return Admitted::Served;
    }
    AddressCounts::Key key = AddressCounts::KeyOf(client);
    // With a bound of 32, an address's 32nd connection is served, the 33rd to 64th are answered
    // busy and the 65th is shut. Adding before comparing keeps two threads from both taking the
    // last place.
    if (counts_.Add(key) <= options_.perAddress) {
        return Admitted::Counted;
    }
    counts_.Remove(key); // only the connections served count
    // As many busy answers again, each a few hundred bytes; beyond them the socket is shut.
    if (busy_.Add(key) <= options_.perAddress) {
        return Admitted::Busy;
    }
    busy_.Remove(key);
    // The library sees the end of the stream and closes the connection itself.
    shutdown(fd, SHUT_RDWR);
    return Admitted::Shut;
}

void ConnectionAdmission::Left(const void* connection, int fd, const sockaddr* client,
                               Admitted admitted) {
    // The entry must go before the library closes fd, or the watcher could shut a new connection
    // that got the same number.
    deadlines_.Forget(connection, fd);
    if (!client) {
        return;
    }
    AddressCounts::Key key = AddressCounts::KeyOf(client);
    // Only Busy and Counted left a count behind, so client and admitted must be those of Arrived,
    // or the wrong count drops.
    if (admitted == Admitted::Busy) {
        busy_.Remove(key);
    } else if (admitted == Admitted::Counted &&
               !unsent_.Hold(fd, key, std::chrono::steady_clock::now() + options_.deadline)) {
        counts_.Remove(key);
    }
}

} // namespace voxserver
