// The organisation's HTTP server: the feed, the update, the vote and the web pages.
#pragma once
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "campaign/release_check.h"
#include "mail/smtp_delivery.h"
#include "votes/installations.h"
#include "votes/voter_erasure.h"
#include "votes/vote_store.h"

namespace voxserver {

struct ServerOptions {
    std::string dbPath;
    std::string host = "127.0.0.1";
    int port = 0;                                  // 0: any free port
    int threads = 0;                               // 0: one per CPU the server may use
    FILE* log = stderr;                            // one line per request; nullptr: none
    std::chrono::milliseconds campaignCheck{1000}; // how often the campaign revision is read
    std::chrono::milliseconds installationFlush{1000};
    // A feed request that needs the database (the installation's stored mark, the campaign's
    // revision) waits for it at most this long; then it is answered from what the server knows.
    std::chrono::milliseconds feedReadWait{20};
    // Installations stored at most; beyond, those seen longest ago are deleted.
    int64_t installationsMax = InstallationsMaxDefault;
    // A request must arrive whole (headers and body) within this of its connection's start.
    std::chrono::milliseconds requestDeadline{10000};
    unsigned connectionsPerAddress = 32; // connections one client address may hold; 0: no bound
    // The balancer in front (an IP address): its requests are logged with the client address
    // it forwards (X-Forwarded-For). Empty: none.
    std::string trustedProxy;
    // The longest a vote waits to be stored (behind other votes, or for another process's write
    // lock) before it is answered 503; well below the patience of a client that waits 10 s.
    std::chrono::milliseconds voteLockWait{2000};
    // /status and /status.svg are rendered again once older than this (0: for every request), so
    // a vote shows there within it; clients polling them in between get the same bytes.
    std::chrono::milliseconds statusMaxAge{1000};
    // The tallies published there are read again at most this often (and when the campaign
    // changes), so that two readings never differ by a single vote.
    std::chrono::milliseconds tallyInterval{15 * 60 * 1000};
    int64_t tallyThreshold = 10; // no published figure tells fewer votes than this
    // How often the changes to the running tallies are folded into them (PostgreSQL).
    std::chrono::milliseconds tallyFold{1000};
    std::optional<SmtpRelay> relay; // outbox delivery; none by default
    std::chrono::seconds deliveryInterval{30};
    // HTTPS only when set: the certificate chain and its key, PEM files read again on renewal.
    std::string tlsCertificateFile;
    std::string tlsKeyFile;
    // With HTTPS: plain HTTP on this port answers every request with a redirect to HTTPS
    // (0: any free port). Nothing else is ever answered in the clear.
    std::optional<int> httpRedirectPort;
    // Personal fields of votes older than this whose messages are all sent are erased, checked
    // at start and then every retentionCheck; clock is the time they are reckoned from.
    int retentionDays = RetentionDaysDefault;
    std::chrono::milliseconds retentionCheck{std::chrono::hours(1)};
    std::function<std::chrono::system_clock::time_point()> clock = std::chrono::system_clock::now;
    std::string bounceMaildir; // read for bounces after each delivery round; none when empty
    // The status page's delivery section is read again once older than this.
    std::chrono::milliseconds deliverySectionMaxAge{60000};
    // Confirmation by e-mail and the bounds on votes. An empty public address is the listening
    // address and port (when the port is given).
    VotePolicy votePolicy;
    // GET /metrics (Prometheus's text format) on a listener of its own, only when a port is
    // given (0: any free one).
    std::string metricsHost = "127.0.0.1";
    std::optional<int> metricsPort;
    // The web administration on a listener of its own, only when a port is given (0: any free
    // one); HTTPS with the server's certificate. Origins: where staff reach it besides its own
    // address (behind a proxy, by a name), "https://admin.example.org".
    std::string adminHost = "127.0.0.1";
    std::optional<int> adminPort;
    std::vector<std::string> adminOrigins;
    // Whom a release uploaded there must be signed by, as publish-version's --publisher and
    // --authority say.
    ReleaseTrust releaseTrust;
};

class VoxServer {
  public:
    VoxServer();
    ~VoxServer();
    VoxServer(const VoxServer&) = delete;
    VoxServer& operator=(const VoxServer&) = delete;

    // Opens the database, binds and starts answering on a thread of its own.
    bool Start(const ServerOptions& options, std::string& error);
    int Port() const;
    int RedirectPort() const; // 0: no redirecting port
    int MetricsPort() const;  // 0: no metrics listener
    int AdminPort() const;    // 0: no administration listener
    // Reads the certificate and key files again and serves new connections with them, those
    // open finishing as they began. When they cannot be used the old ones stay, and error and
    // the log say why.
    bool RenewCertificate(std::string& error);
    // Writes the request log to out from now on; the file written before is returned, flushed,
    // for the caller to close.
    FILE* ReplaceLog(FILE* out);
    // How many times /status and /status.svg were rendered (their cache's misses).
    uint64_t StatusRenders() const;
    // The first half of a clean stop: takes no new connection, and waits until every request
    // open has been answered (a request arrives whole within the request deadline, its vote is
    // stored within the lock wait, so no longer than both); false when some were still open.
    bool Drain();
    // Stops answering, then writes what is pending.
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace voxserver
