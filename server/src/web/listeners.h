// The listening sockets of the HTTP front end and the limits they live within: the address to
// listen on, one socket per event loop sharing the port, the CPUs and open files there are.
#pragma once
#include <sys/socket.h>

#include <cstddef>
#include <string>
#include <vector>

namespace voxserver {

struct ListenAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    bool v6 = false;
};

// Reads an IPv4 or IPv6 address and a port (0: any free one).
bool ParseListenAddress(const std::string& host, int port, ListenAddress& out, std::string& error);

// The CPUs this process may run on.
int UsableCpus();
// Raises the soft open-file limit to the hard one and says how many connections fit in it.
unsigned ConnectionRoom();
// One past the highest descriptor this process may be given.
size_t DescriptorLimit();

// One listening socket per event loop, so that each loop accepts its own connections and no loop
// wakes for another's. They share the port through SO_REUSEPORT; the first is bound without it,
// so a port another server holds is refused, and only then joins the group.
class Listeners {
  public:
    Listeners() = default;
    ~Listeners() { Close(); }
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;

    bool Open(const ListenAddress& address, unsigned count);
    // The port the sockets were bound to; 0 when it cannot be read.
    int Port() const;
    void Close();
    // The descriptors now belong to the event loops (or the caller), not to this.
    std::vector<int> Release();

  private:
    bool Bind(int fd, unsigned index, unsigned count, sockaddr_storage& bound, socklen_t length);
    std::vector<int> fds_;
};

} // namespace voxserver
