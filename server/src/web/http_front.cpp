#include "web/http_front.h"

#include <fcntl.h>
#include <microhttpd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "web/connection_admission.h"
#include "web/listeners.h"
#include "web/mhd_adapter.h"

namespace voxserver {

struct HttpFront::Impl {
    HttpFrontOptions options;
    ConnectionAdmission admission;
    MhdAdapter adapter{options, admission};
    // The listening sockets, one per event loop. Each loop is given a duplicate of its own, so
    // that a renewal's loops can take over the same sockets while the old ones finish.
    std::vector<int> sockets;
    MhdLoopSettings common;
    int port = 0;

    // One event loop per socket, and the identity they serve.
    struct Loops {
        std::vector<MHD_Daemon*> daemons;
        std::vector<int> quiesced; // duplicates handed back, closed after the stop
        std::shared_ptr<const TlsIdentity> identity;
    };
    std::mutex loopsMutex;
    Loops loops;
    // Loops a renewal replaced: they take no connection, and stop once they have none.
    std::vector<Loops> retiring;
    std::thread retirer;
    std::condition_variable retirerSignal;
    bool stopping = false;
    bool closed = false; // the listening sockets are closed: a stop is under way

    bool StartLoops(Loops& started) {
        for (int socket : sockets) {
            MhdLoopSettings settings = common;
            settings.listenFd = fcntl(socket, F_DUPFD_CLOEXEC, 0);
            settings.tls = started.identity.get();
            MHD_Daemon* daemon = settings.listenFd < 0 ? nullptr : adapter.StartLoop(settings);
            if (!daemon) {
                // The duplicate just refused may have been closed by the library: left alone.
                StopLoops(started);
                return false;
            }
            started.daemons.push_back(daemon);
        }
        return true;
    }

    static void Quiesce(Loops& set) {
        for (MHD_Daemon* daemon : set.daemons) {
            MHD_socket fd = MHD_quiesce_daemon(daemon);
            if (fd != MHD_INVALID_SOCKET) {
                set.quiesced.push_back(fd);
            }
        }
    }

    static void StopLoops(Loops& set) {
        for (MHD_Daemon* daemon : set.daemons) {
            MHD_stop_daemon(daemon);
        }
        set.daemons.clear();
        // A loop no longer uses the socket it handed back once it has stopped.
        CloseQuiesced(set);
    }

    // A quiesced loop no longer listens on the socket it handed back.
    static void CloseQuiesced(Loops& set) {
        for (int fd : set.quiesced) {
            close(fd);
        }
        set.quiesced.clear();
    }

    static unsigned Connections(const Loops& set) {
        unsigned open = 0;
        for (MHD_Daemon* daemon : set.daemons) {
            const MHD_DaemonInfo* info =
                MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
            open += info ? info->num_connections : 0;
        }
        return open;
    }

    // A connection waiting for its answer is open too: none is cut.
    static bool Idle(const Loops& set) {
        for (MHD_Daemon* daemon : set.daemons) {
            const MHD_DaemonInfo* info =
                MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
            if (!info || info->num_connections != 0) {
                return false;
            }
        }
        return true;
    }

    // Stops the retired loops as they fall idle.
    void Retire() {
        std::unique_lock<std::mutex> lock(loopsMutex);
        while (!stopping) {
            retirerSignal.wait_for(lock, std::chrono::milliseconds(100));
            auto idle = std::stable_partition(retiring.begin(), retiring.end(),
                                              [](const Loops& set) { return !Idle(set); });
            std::vector<Loops> done(std::make_move_iterator(idle),
                                    std::make_move_iterator(retiring.end()));
            retiring.erase(idle, retiring.end());
            lock.unlock();
            for (Loops& set : done) {
                StopLoops(set);
            }
            lock.lock();
        }
    }
};

HttpFront::HttpFront() : impl_(std::make_unique<Impl>()) {}

HttpFront::~HttpFront() {
    Stop();
}

bool HttpFront::Start(HttpFrontOptions options, std::string& error) {
    Impl& s = *impl_;
    s.options = std::move(options);
    ListenAddress address;
    if (!ParseListenAddress(s.options.host, s.options.port, address, error)) {
        return false;
    }
    if (s.options.tls) {
        if (!MhdAdapter::TlsAccepted(*s.options.tls, error)) {
            return false;
        }
        s.loops.identity = std::make_shared<const TlsIdentity>(*s.options.tls);
    }
    std::string where = s.options.host + ":" + std::to_string(s.options.port);
    unsigned loops =
        static_cast<unsigned>(s.options.threads > 0 ? s.options.threads : UsableCpus());
    Listeners listeners;
    if (!listeners.Open(address, loops)) {
        error = "cannot listen on " + where;
        return false;
    }
    s.port = listeners.Port();
    if (s.port == 0) {
        error = "cannot read the port listened on";
        return false;
    }
    unsigned room = ConnectionRoom();
    AdmissionOptions admission;
    admission.deadline = s.options.requestDeadline;
    admission.perAddress = s.options.connectionsPerAddress;
    if (!s.admission.Start(admission, error)) {
        return false;
    }
    unsigned limit = s.options.connectionLimit ? std::min(s.options.connectionLimit, room) : room;
    s.common.v6 = address.v6;
    s.common.connectionLimit = std::max(1u, (limit + loops - 1) / loops);
    // The library's own timeout is one of inactivity; it covers a response that is not read.
    auto deadline = s.options.requestDeadline.count();
    s.common.idleSeconds = static_cast<unsigned>(std::max<long long>(1, (deadline + 999) / 1000));
    s.sockets = listeners.Release();
    for (int socket : s.sockets) {
        s.admission.PrepareListener(socket);
    }
    if (!s.StartLoops(s.loops)) {
        Stop();
        error = "cannot listen on " + where;
        return false;
    }
    s.stopping = false;
    s.closed = false;
    s.retirer = std::thread([&s] { s.Retire(); });
    return true;
}

int HttpFront::Port() const {
    return impl_->port;
}

bool HttpFront::Renew(TlsIdentity identity, std::string& error) {
    Impl& s = *impl_;
    if (!s.options.tls) {
        error = "this server does not serve TLS";
        return false;
    }
    if (!MhdAdapter::TlsAccepted(identity, error)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(s.loopsMutex);
    if (s.stopping || s.closed || s.loops.daemons.empty() || !s.loops.quiesced.empty()) {
        error = "the server is stopping";
        return false;
    }
    Impl::Loops fresh;
    fresh.identity = std::make_shared<const TlsIdentity>(std::move(identity));
    if (!s.StartLoops(fresh)) {
        error = "cannot start serving the new certificate";
        return false;
    }
    // Both sets accept on the sockets until the old one is quiesced: no connection waits.
    Impl::Quiesce(s.loops);
    s.retiring.push_back(std::exchange(s.loops, std::move(fresh)));
    return true;
}

void HttpFront::StopAccepting() {
    std::lock_guard<std::mutex> lock(impl_->loopsMutex);
    Impl::Quiesce(impl_->loops);
}

unsigned HttpFront::OpenConnections() const {
    Impl& s = *impl_;
    std::lock_guard<std::mutex> lock(s.loopsMutex);
    unsigned open = Impl::Connections(s.loops);
    for (const Impl::Loops& set : s.retiring) {
        open += Impl::Connections(set);
    }
    return open;
}

bool HttpFront::Drain(std::chrono::steady_clock::time_point deadline) {
    Impl& s = *impl_;
    {
        std::lock_guard<std::mutex> lock(s.loopsMutex);
        s.closed = true;
        for (int fd : s.sockets) {
            close(fd);
        }
        s.sockets.clear();
        Impl::CloseQuiesced(s.loops);
        for (Impl::Loops& set : s.retiring) {
            Impl::CloseQuiesced(set);
        }
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(s.loopsMutex);
            bool idle = Impl::Idle(s.loops) &&
                        std::all_of(s.retiring.begin(), s.retiring.end(), Impl::Idle);
            if (idle) {
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void HttpFront::Stop() {
    Impl& s = *impl_;
    {
        std::lock_guard<std::mutex> lock(s.loopsMutex);
        s.stopping = true;
    }
    s.retirerSignal.notify_all();
    if (s.retirer.joinable()) {
        s.retirer.join();
    }
    Impl::StopLoops(s.loops);
    for (Impl::Loops& set : s.retiring) {
        Impl::StopLoops(set);
    }
    s.retiring.clear();
    // After the loops: the answers they leave unsent are let go with the rest.
    s.admission.Stop();
    for (int fd : s.sockets) {
        close(fd);
    }
    s.sockets.clear();
}

} // namespace voxserver
