// The HTTP front end: an event-driven server (libmicrohttpd on epoll, a few threads) that reads
// each request whole, hands it to one handler and sends the response in one write. Slow or idle
// clients cost it a socket, not a thread: every request must arrive whole within a deadline, and
// one client address may hold only so many connections.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "web/http_exchange.h"

namespace voxserver {

// What a TLS server presents: its certificate chain and private key, PEM.
struct TlsIdentity {
    std::string certificate;
    std::string key;
};

struct HttpFrontOptions {
    std::string host = "127.0.0.1"; // an IPv4 or IPv6 address
    int port = 0;                   // 0: any free port
    int threads = 0;                // 0: one per CPU this process may run on
    // From the connection's start to the last byte of the request's body.
    std::chrono::milliseconds requestDeadline{10000};
    unsigned connectionsPerAddress = 32; // 0: no bound
    std::string trustedProxy;            // its requests' client is the last address it forwards
    unsigned connectionLimit = 0;        // 0: as many as the open-file limit leaves room for
    size_t bodyMax = 256 * 1024;         // a longer body is not kept (HttpRequest::bodyTooLarge)
    std::function<void(const HttpRequest&, HttpReply)> handler;
    // Called as each response is queued: the request log.
    std::function<void(const HttpRequest&, const HttpResponse&)> answered;
    std::function<void(const std::string&)> problem; // the library's own error reports
    std::optional<TlsIdentity> tls;                  // set: HTTPS only, TLS 1.2 or newer
    bool sessionHeaders = false; // read Cookie and Origin into each request (the admin's)
};

class HttpFront {
  public:
    HttpFront();
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    bool Start(HttpFrontOptions options, std::string& error);
    int Port() const;
    // Serves new connections with this identity, on the same sockets; the connections open
    // finish with the one they began with. When the library refuses it (a key that is not the
    // certificate's, a file that is not PEM), false with the reason, and the old one stays.
    bool Renew(TlsIdentity identity, std::string& error);
    // Takes no new connections; those open are still served.
    void StopAccepting();
    // After StopAccepting: closes the listening sockets (a new connection is refused, not left
    // waiting) and waits until every open connection has been answered and closed, or until
    // the deadline; true when none is left open.
    bool Drain(std::chrono::steady_clock::time_point deadline);
    // Connections open now, on every event loop (those a renewal retired included).
    unsigned OpenConnections() const;
    // Closes every connection. A request still waiting for its reply must have been sent one.
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace voxserver
