/*
 * Turns a host and port into a set of bound, listening sockets, and reads the CPU and open-file
 * limits that size the server. A parsed address goes to Open, which binds the sockets in turn
 * through Bind and then sets them listening. Listeners owns the descriptors until Release hands
 * them over; whatever it still holds is closed by its destructor, also after an Open that failed
 * halfway.
 */
#include "web/listeners.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>

namespace voxserver {
namespace {

// Descriptors kept for the database, the log and the listening socket.
constexpr unsigned FilesKept = 64;
constexpr unsigned ListenBacklog = 1024;

} // namespace

// A bad port leaves out untouched, while a bad host leaves it reset. IPv4 is tried first, and both
// pointers view the same zeroed storage.
bool ParseListenAddress(const std::string& host, int port, ListenAddress& out, std::string& error) {
    if (port < 0 || port > 65535) {
        error = "the port is not between 0 and 65535: " + std::to_string(port);
        return false;
    }
    out = ListenAddress{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out.address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.address);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        out.length = sizeof *v4;
    } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        out.length = sizeof *v6;
        out.v6 = true;
    } else {
        error = "not an IP address to listen on: " + host;
        return false;
    }
    return true;
}

int UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    // Reached when the affinity mask cannot be read; hardware_concurrency may return 0 for
    // unknown, hence the floor of 1.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

unsigned ConnectionRoom() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) {
        return 1000;
    }
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        // Read again because raising the limit may have failed: the room is counted from the limit
        // in force.
        getrlimit(RLIMIT_NOFILE, &files);
    }
    // A limit of 1024 leaves 960; one of 128 or less gives 64. An unlimited one ends at the cap of
    // 100000 below.
    rlim_t room = files.rlim_cur > FilesKept * 2 ? files.rlim_cur - FilesKept : FilesKept;
    return static_cast<unsigned>(std::min<rlim_t>(room, 100000));
}

size_t DescriptorLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
        return 1 << 20;
    }
    return static_cast<size_t>(std::min<rlim_t>(files.rlim_cur, 1 << 24));
}

bool Listeners::Open(const ListenAddress& address, unsigned count) {
    sockaddr_storage bound = address.address;
    for (unsigned i = 0; i < count; ++i) {
        int fd = socket(address.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        // Stored before Bind, so that a failure there still leaves it to be closed.
        fds_.push_back(fd);
        if (!Bind(fd, i, count, bound, address.length)) {
            return false;
        }
    }
    // Listening starts only once every bind has succeeded, so no client is queued on a set that
    // could not be bound.
    for (int fd : fds_) {
        if (listen(fd, ListenBacklog) != 0) {
            return false;
        }
    }
    return true;
}

bool Listeners::Bind(int fd, unsigned index, unsigned count, sockaddr_storage& bound,
                     socklen_t length) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bound.ss_family == AF_INET6) {
        // Keeps an IPv6 wildcard socket from claiming the IPv4 port as well.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    }
    if (index > 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) {
        return false;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&bound), length) != 0) {
        return false;
    }
    if (index == 0) {
        // Port 0 asks for any free port: the others take the one the first was given.
        socklen_t boundLength = sizeof bound;
        // Writes the real port into bound, which Open passes to the next Bind.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0 ||
            (count > 1 && setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)) {
            return false;
        }
    }
    return true;
}

// Must be read before Release, which leaves no socket to ask and so gives 0.
int Listeners::Port() const {
    if (fds_.empty()) {
        return 0;
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    if (getsockname(fds_[0], reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
        return 0;
    }
    return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

void Listeners::Close() {
    for (int fd : fds_) {
        close(fd);
    }
    fds_.clear();
}

std::vector<int> Listeners::Release() {
    return std::exchange(fds_, {});
}

} // namespace voxserver
