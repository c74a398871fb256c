/*
 * Sends the service manager newline-separated NAME=value states through sd_notify; a failure is
 * reported on standard error and otherwise ignored, so it does not stop the server.
 */
#include "cli/service_notice.h"

#include <systemd/sd-daemon.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace voxserver {
namespace {

void Notice(const std::string& state) {
    int sent = sd_notify(0, state.c_str());
    // sd_notify gives 0 when NOTIFY_SOCKET is unset, so a start from a shell prints nothing; a
    // negative result is an errno value, negated again for strerror.
    if (sent < 0) {
        // The message names the first line of state alone, "READY=1" without its STATUS.
        std::fprintf(stderr, "voxserver: the service manager was not told %s: %s\n",
                     state.substr(0, state.find('\n')).c_str(), std::strerror(-sent));
    }
}

} // namespace

void NoticeReady(int port) {
    Notice("READY=1\nSTATUS=listening on port " + std::to_string(port));
}

void NoticeStopping() {
    Notice("STOPPING=1\nSTATUS=stopping: answering the connections open, committing");
}

} // namespace voxserver
