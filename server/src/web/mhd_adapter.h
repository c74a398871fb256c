// The front end's use of libmicrohttpd: one event loop per listening socket, each request read
// whole into an HttpRequest, handed to the handler once, and its HttpResponse queued when it is
// sent (the connection suspended meanwhile, holding no thread).
#pragma once
#include <string>

#include "web/connection_admission.h"
#include "web/http_front.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace voxserver {

struct MhdLoopSettings {
    int listenFd = -1; // handed to the loop, which closes it when it stops
    bool v6 = false;
    unsigned connectionLimit = 1;
    unsigned idleSeconds = 10;        // the library's own timeout: of inactivity
    const TlsIdentity* tls = nullptr; // set: HTTPS only, with this; kept while the loop runs
};

class MhdAdapter {
  public:
    // Both are kept by reference and must outlive every loop started.
    MhdAdapter(const HttpFrontOptions& options, ConnectionAdmission& admission)
        : options_(options), admission_(admission) {}

    // nullptr when the library refuses (it may have closed the socket).
    MHD_Daemon* StartLoop(const MhdLoopSettings& settings);
    // Whether the library takes identity (a key that is its certificate's, both PEM), tried on
    // a loop that listens nowhere; when not, error says why.
    static bool TlsAccepted(const TlsIdentity& identity, std::string& error);

    // The library's entry points and each request's state, in the source.
    struct Callbacks;
    struct Exchange;

  private:
    friend struct Callbacks;
    const HttpFrontOptions& options_;
    ConnectionAdmission& admission_;
};

} // namespace voxserver
