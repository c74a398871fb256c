#include "web/http_front.h"

#include <microhttpd.h>
#include <unistd.h>

#include <algorithm>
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
    std::vector<MHD_Daemon*> daemons; // one event loop each
    std::vector<int> quiesced;        // listening sockets handed back, closed after the stop
    int port = 0;

    // Starts a loop on each socket; on a refusal the sockets not yet offered are closed.
    bool StartLoops(std::vector<int> fds, const MhdLoopSettings& common) {
        for (size_t i = 0; i < fds.size(); ++i) {
            MhdLoopSettings settings = common;
            settings.listenFd = fds[i];
            MHD_Daemon* daemon = adapter.StartLoop(settings);
            if (!daemon) {
                // The one just refused may have been closed by the library.
                for (size_t rest = i + 1; rest < fds.size(); ++rest) {
                    close(fds[rest]);
                }
                return false;
            }
            daemons.push_back(daemon);
        }
        return true;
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
    if (!s.admission.Start(s.options.requestDeadline, s.options.connectionsPerAddress, error)) {
        return false;
    }
    unsigned limit = s.options.connectionLimit ? std::min(s.options.connectionLimit, room) : room;
    MhdLoopSettings common;
    common.v6 = address.v6;
    common.connectionLimit = std::max(1u, (limit + loops - 1) / loops);
    // The library's own timeout is one of inactivity; it covers a response that is not read.
    auto deadline = s.options.requestDeadline.count();
    common.idleSeconds = static_cast<unsigned>(std::max<long long>(1, (deadline + 999) / 1000));
    if (!s.StartLoops(listeners.Release(), common)) {
        Stop();
        error = "cannot listen on " + where;
        return false;
    }
    return true;
}

int HttpFront::Port() const {
    return impl_->port;
}

void HttpFront::StopAccepting() {
    for (MHD_Daemon* daemon : impl_->daemons) {
        MHD_socket fd = MHD_quiesce_daemon(daemon);
        if (fd != MHD_INVALID_SOCKET) {
            impl_->quiesced.push_back(fd);
        }
    }
}

void HttpFront::Stop() {
    Impl& s = *impl_;
    s.admission.Stop();
    for (MHD_Daemon* daemon : s.daemons) {
        MHD_stop_daemon(daemon);
    }
    s.daemons.clear();
    // A loop no longer uses the socket it handed back once it has stopped.
    for (int fd : s.quiesced) {
        close(fd);
    }
    s.quiesced.clear();
}

} // namespace voxserver
