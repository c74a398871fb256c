#include <winsock2.h>
#include <windows.h>

#include "tls/tls_fixture.h"

#include <cstdlib>
#include <string>

#include "support/machine_roots.h"
#include "support/unix_files.h"

void TrustTestServerAuthority() {
    TrustRootCertificate(WindowsPathOf(VOX_TLS_AUTHORITY));
}

bool SetFront(const std::string& mode) {
    const char* port = getenv("VOX_TLS_CONTROL_PORT");
    if (!port)
        return false;
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET control = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(atoi(port)));
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    std::string reply;
    if (connect(control, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string line = mode + "\n";
        send(control, line.data(), static_cast<int>(line.size()), 0);
        char piece[16];
        int received;
        while ((received = recv(control, piece, sizeof piece, 0)) > 0)
            reply.append(piece, static_cast<size_t>(received));
    }
    closesocket(control);
    WSACleanup();
    return reply == "ok\n";
}
