/*
 * Fills one shared table of wsock32.dll functions on the first Sockets call, and hands out its
 * address only if every lookup succeeded.
 */
#include "platform/socket_api.h"

#include "platform/system_library.h"

namespace {
SystemLibrary windowsSockets("wsock32.dll");
SocketApi api;
bool tried = false;
bool loaded = false;

template <typename Function> bool Load(Function*& function, const char* name) {
    function = windowsSockets.Find<Function>(name);
    return function != nullptr;
}
} // namespace

const SocketApi* Sockets() {
    if (!tried) {
        // Set before the lookups, so a failure is final too: later calls return null without
        // trying again.
        tried = true;
        // The chain stops at the first missing name; loaded then stays false and keeps the partly
        // filled table from callers.
        loaded = Load(api.Startup, "WSAStartup") && Load(api.Cleanup, "WSACleanup") &&
                 Load(api.HostByName, "gethostbyname") && Load(api.AddressOfText, "inet_addr") &&
                 Load(api.TextOfAddress, "inet_ntoa") && Load(api.Open, "socket") &&
                 Load(api.AsyncSelect, "WSAAsyncSelect") && Load(api.Connect, "connect") &&
                 Load(api.Send, "send") && Load(api.Receive, "recv") &&
                 Load(api.Close, "closesocket");
    }
    return loaded ? &api : nullptr;
}

const SocketApi* SocketsIfLoaded() {
    return loaded ? &api : nullptr;
}
