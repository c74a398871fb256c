// Windows Sockets, loaded from wsock32.dll when the first exchange starts instead of at every
// start: a log-on start makes no exchange for its first half minute, and the DLL brings four
// more with it (ws2_32, iphlpapi, dnsapi, nsi).
#pragma once
#include <windows.h>
#include <winsock.h>

struct SocketApi {
    decltype(WSAStartup)* Startup;
    decltype(WSACleanup)* Cleanup;
    decltype(gethostbyname)* HostByName;
    decltype(inet_addr)* AddressOfText;
    decltype(inet_ntoa)* TextOfAddress;
    decltype(socket)* Open;
    decltype(WSAAsyncSelect)* AsyncSelect;
    decltype(connect)* Connect;
    decltype(send)* Send;
    decltype(recv)* Receive;
    decltype(closesocket)* Close;
};

// The functions, loaded on the first call; null when wsock32.dll or one of them is missing.
const SocketApi* Sockets();
// The same once loaded, null before: what was never started needs no cleanup.
const SocketApi* SocketsIfLoaded();

// A port number in network byte order, as sockaddr_in holds it.
constexpr u_short NetworkOrder(u_short port) {
    return static_cast<u_short>((port >> 8) | (port << 8));
}
