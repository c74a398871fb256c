// The web administration's own listener, apart from the public port the program talks to: on
// 127.0.0.1 unless told otherwise, HTTPS when the server has a certificate.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "web/admin/admin_call.h"
#include "web/http_front.h"

namespace voxserver {

struct AdminListen {
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port
    std::optional<TlsIdentity> tls;
    std::chrono::milliseconds requestDeadline{10000};
    size_t bodyMax = 32 * 1024 * 1024; // uploads: a program release, a directory file
    std::string trustedProxy;          // its requests' client is the last address it forwards
    std::function<void(const HttpRequest&, const HttpResponse&)> answered; // the request log
    std::function<void(const std::string&)> problem;
};

class AdminServer {
  public:
    // Set before Start; kept as it is while the administration listens.
    AdminContext& Context() { return context_; }
    bool Start(AdminListen listen, std::string& error);
    int Port() const { return front_.Port(); }
    bool Renew(TlsIdentity identity, std::string& error) {
        return front_.Renew(std::move(identity), error);
    }
    void StopAccepting() { front_.StopAccepting(); }
    bool Drain(std::chrono::steady_clock::time_point deadline) { return front_.Drain(deadline); }
    void Stop() { front_.Stop(); }

  private:
    AdminContext context_;
    HttpFront front_;
};

} // namespace voxserver
