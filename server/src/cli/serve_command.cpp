/*
 * Turns the command line into ServerOptions, starts the server and keeps the main thread waiting
 * for signals until it is told to stop. The readers of options fill one shared ServerOptions, and
 * the first refusal ends the command with status 1 before anything is opened. After that the order
 * counts: the log is opened, the signals are blocked, the server starts, the ports are announced,
 * and readiness is reported. A stop runs the other way, draining connections before the server is
 * stopped.
 */
#include "cli/serve_command.h"

#include <csignal>
#include <cstdio>
#include <iostream>

#include "base/private_file.h"
#include "cli/command_support.h"
#include "cli/mail_commands.h"
#include "cli/service_notice.h"
#include "storage/database.h"
#include "web/client_address.h"
#include "cli/vote_policy_options.h"
#include "web/vox_server.h"

namespace voxserver {
namespace {

// --metrics-address HOST:PORT, [V6]:PORT; false with the reason when it is not one.
bool ReadMetricsAddress(const CommandLine& line, ServerOptions& options, std::string& error) {
    // Without the option the metrics fields keep their defaults and the reading counts as a
    // success.
    if (!line.Has("metrics-address")) {
        return true;
    }
    std::string text = line.Text("metrics-address");
    // The last colon is the separator, because an IPv6 address has colons of its own: "[::1]:9464"
    // splits into "[::1]" and "9464". Text without a colon leaves both parts empty and is refused
    // below.
    size_t colon = text.rfind(':');
    std::string host = colon == std::string::npos ? "" : text.substr(0, colon);
    std::string port = colon == std::string::npos ? "" : text.substr(colon + 1);
    // The brackets belong to the notation, not to the address, so "[::1]" is stored as "::1";
    // AnnounceListening puts them back for the URL.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    // At most five digits keep std::stoi below from throwing: the largest value it can meet is
    // 99999. The range is a separate test, so "70000" passes here and is refused there.
    bool number = !port.empty() && port.size() <= 5 &&
                  port.find_first_not_of("0123456789") == std::string::npos;
    if (!IsIpAddress(host) || !number || std::stoi(port) > 65535) {
        error = "--metrics-address takes HOST:PORT, an IP address and a port (127.0.0.1:9464, "
                "[::1]:9464): " +
                text;
        return false;
    }
    options.metricsHost = host;
    options.metricsPort = std::stoi(port);
    return true;
}

// --admin-port, --admin-address, --admin-origin; false with the reason when one is refused.
bool ReadAdminOptions(const CommandLine& line, ServerOptions& options, std::string& error) {
    // Checked even when --admin-port is absent, so the value that Text gives by default has to be
    // an IP address too.
    options.adminHost = line.Text("admin-address");
    if (!IsIpAddress(options.adminHost)) {
        error = "--admin-address takes an IPv4 or IPv6 address: " + options.adminHost;
        return false;
    }
    for (const std::string& origin : line.All("admin-origin")) {
        bool scheme = origin.starts_with("http://") || origin.starts_with("https://");
        std::string rest = origin.substr(origin.find("://") + 3);
        if (!scheme || rest.empty() || rest.find_first_of("/?#@ ") != std::string::npos) {
            error = "--admin-origin takes a scheme and a host, https://admin.example.org[:PORT], "
                    "without a path: " +
                    origin;
            return false;
        }
        options.adminOrigins.push_back(origin);
    }
    options.releaseTrust = {line.Text("release-publisher"), line.Text("release-authority")};
    if (!line.Has("admin-port")) {
        // These options do nothing without the administration port; refusing them shows a
        // forgotten --admin-port at once.
        if (line.Has("admin-address") || line.Has("admin-origin") ||
            line.Has("release-publisher") || line.Has("release-authority")) {
            error = "--admin-address, --admin-origin and --release-publisher need --admin-port";
            return false;
        }
        return true;
    }
    options.adminPort = static_cast<int>(line.Number("admin-port"));
    // Port 0 asks the system for a free port, so two zeros do not clash, while 8443 for both is
    // refused. The comparison relies on options.port being set before this function runs.
    if (*options.adminPort != 0 && *options.adminPort == options.port) {
        error = "the administration needs a port of its own, not the public --port";
        return false;
    }
    return true;
}

// The server's options from the command line; false (and a message) when one is refused.
bool ReadServeOptions(const CommandLine& line, ServerOptions& options) {
    options.dbPath = line.Text("db");
    options.host = line.Text("listen");
    options.port = static_cast<int>(line.Number("port"));
    options.threads = static_cast<int>(line.Number("threads"));
    // An option read behind Has keeps the default of ServerOptions when it is absent; those read
    // without the test take their value from the command line's own declaration.
    if (line.Has("lock-wait")) {
        options.voteLockWait = std::chrono::milliseconds(line.Number("lock-wait"));
    }
    if (line.Has("tally-threshold")) {
        options.tallyThreshold = line.Number("tally-threshold");
    }
    if (line.Has("tally-interval")) {
        options.tallyInterval = std::chrono::seconds(line.Number("tally-interval"));
    }
    if (line.Has("deadline")) {
        options.requestDeadline = std::chrono::seconds(line.Number("deadline"));
    }
    options.retentionDays = static_cast<int>(line.Number("retention"));
    options.installationsMax = line.Number("installations-max");
    options.trustedProxy = line.Text("trusted-proxy");
    if (!options.trustedProxy.empty() && !IsIpAddress(options.trustedProxy)) {
        Fail("--trusted-proxy takes an IPv4 or IPv6 address: " + options.trustedProxy);
        return false;
    }
    if (line.Has("per-address")) {
        options.connectionsPerAddress = static_cast<unsigned>(line.Number("per-address"));
    }
    // Without a relay there are no delivery rounds, so the interval and the bounce directory are
    // read only in this branch.
    if (line.Has("smtp-relay")) {
        SmtpRelay relay;
        std::string error;
        if (!RelayFromOptions(line, relay, error)) {
            Fail(error);
            return false;
        }
        options.relay = relay;
        options.deliveryInterval = std::chrono::seconds(line.Number("smtp-interval"));
        options.bounceMaildir = line.Text("bounce-maildir");
    }
    options.tlsCertificateFile = line.Text("tls-cert");
    options.tlsKeyFile = line.Text("tls-key");
    // The comparison is true when exactly one of the two is given: both mean HTTPS, neither means
    // plain HTTP.
    if (options.tlsCertificateFile.empty() != options.tlsKeyFile.empty()) {
        Fail("--tls-cert and --tls-key go together");
        return false;
    }
    if (line.Has("http-redirect")) {
        // The redirect leads to HTTPS, so it makes no sense on a server that has none.
        if (options.tlsCertificateFile.empty()) {
            Fail("--http-redirect needs --tls-cert and --tls-key");
            return false;
        }
        options.httpRedirectPort = static_cast<int>(line.Number("http-redirect"));
    }
    std::string error;
    // The calls stop at the first refusal, so error holds the reason of that one. They come after
    // the port is set because ReadAdminOptions compares against it.
    if (!ReadMetricsAddress(line, options, error) || !ReadVotePolicyOptions(line, options, error) ||
        !ReadAdminOptions(line, options, error)) {
        Fail(error);
        return false;
    }
    return true;
}

// Owns the request log of --log ("-": standard output, never closed).
struct LogFile {
    std::string path;
    // Null until Open succeeds. After a reopening it must point to the file the server writes to,
    // as the destructor closes it.
    FILE* file = nullptr;
    ~LogFile() {
        if (file && file != stdout) {
            std::fclose(file);
        }
    }
    bool Open(std::string& error) {
        file = path == "-" ? stdout : OpenPrivateFile(path, true, error);
        return file != nullptr;
    }
    // SIGHUP, after logrotate moved the file away: the lines go on in a new file of the name.
    void Reopen(VoxServer& server) {
        if (!file || file == stdout) {
            return;
        }
        std::string error;
        // The new file is opened before the old one is given up, so a failure here leaves logging
        // as it was.
        FILE* fresh = OpenPrivateFile(path, true, error);
        if (!fresh) {
            std::fprintf(stderr, "voxserver: the log goes on in the old file: %s\n", error.c_str());
            return;
        }
        // ReplaceLog gives back the file the server used until now, so closing follows the switch.
        // Closing first would leave the server writing to a closed file.
        std::fclose(server.ReplaceLog(fresh));
        file = fresh;
    }
};

// Until SIGINT or SIGTERM: SIGHUP reopens the log and, with HTTPS, reads the certificate and
// key again.
void ServeUntilStopped(VoxServer& server, sigset_t& signals, bool tls, LogFile& log) {
    int received = 0;
    // Signals other than SIGHUP, here SIGINT and SIGTERM, end the loop, and so does an error from
    // sigwait.
    while (sigwait(&signals, &received) == 0 && received == SIGHUP) {
        log.Reopen(server);
        std::string error;
        // A failed renewal is reported and the wait goes on; a bad certificate file does not stop
        // a running server.
        if (tls && !server.RenewCertificate(error)) {
            std::fprintf(stderr, "voxserver: %s\n", error.c_str());
        }
    }
}

// The ports on standard output (the server's, then the redirecting one) and the addresses on
// standard error, once every listener accepts connections.
void AnnounceListening(const VoxServer& server, const ServerOptions& options, bool tls) {
    // The port comes from the server, not the options, so a port the system chose is shown as
    // well. std::endl flushes, so a program reading through a pipe gets it right away.
    std::cout << server.Port() << std::endl;
    bool v6Metrics = options.metricsHost.find(':') != std::string::npos;
    std::fprintf(stderr, "voxserver: listening on %s://%s:%d/\n", tls ? "https" : "http",
                 options.host.c_str(), server.Port());
    if (server.MetricsPort()) {
        std::fprintf(stderr, "voxserver: metrics on http://%s%s%s:%d/metrics\n",
                     v6Metrics ? "[" : "", options.metricsHost.c_str(), v6Metrics ? "]" : "",
                     server.MetricsPort());
    }
    if (server.AdminPort()) {
        bool v6Admin = options.adminHost.find(':') != std::string::npos;
        std::fprintf(stderr, "voxserver: administration on %s://%s%s%s:%d/\n",
                     tls ? "https" : "http", v6Admin ? "[" : "", options.adminHost.c_str(),
                     v6Admin ? "]" : "", server.AdminPort());
    }
    // The second line on standard output appears only with a redirecting port, so a reader must
    // not wait for it otherwise.
    if (server.RedirectPort()) {
        std::cout << server.RedirectPort() << std::endl;
        std::fprintf(stderr, "voxserver: redirecting http://%s:%d/ to HTTPS\n",
                     options.host.c_str(), server.RedirectPort());
    }
}

} // namespace

int ServeCommand(const CommandLine& line) {
    ServerOptions options;
    // The reader has already printed the reason, so nothing is added here.
    if (!ReadServeOptions(line, options)) {
        return 1;
    }
    // Declared before the server so that it is destroyed after it: the file stays open as long as
    // the server can write to it.
    LogFile log;
    if (line.Has("log")) {
        log.path = line.Text("log");
        std::string error;
        if (!log.Open(error)) {
            return Fail(error);
        }
        options.log = log.file;
    }
    // Only a warning: the server still starts with such files.
    for (const std::string& warning : DatabaseFilesReadableByOthers(options.dbPath)) {
        std::cerr << "voxserver: warning: " << warning << "\n";
    }
    bool tls = !options.tlsCertificateFile.empty();
    // Every thread inherits the blocked signals; this one waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // This has to come before Start, which is where the server's threads begin. A SIGTERM that
    // arrives during the start stays pending and is taken by sigwait later, instead of ending the
    // process halfway.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    VoxServer server;
    std::string error;
    if (!server.Start(options, error)) {
        return Fail(error);
    }
    AnnounceListening(server, options, tls);
    // Readiness is reported only after Start has succeeded, so whoever waits for it can connect.
    NoticeReady(server.Port());
    ServeUntilStopped(server, signals, tls, log);
    // A clean stop: what was received is answered and committed before the end.
    NoticeStopping();
    std::fprintf(stderr, "voxserver: stopping\n");
    // Drain has to come before Stop to let open requests finish. Connections it could not wait for
    // are mentioned, but the exit status stays 0.
    if (!server.Drain()) {
        std::fprintf(stderr, "voxserver: connections still open at the stop were closed\n");
    }
    server.Stop();
    std::fprintf(stderr, "voxserver: stopped\n");
    return 0;
}

} // namespace voxserver
