// The exchange engine: one HTTP exchange at a time over a non-blocking socket whose events
// arrive as SocketEventMessage.
#pragma once
#include <windows.h>
#include <winsock.h>

#include <cstddef>
#include <cstdint>

#include "shell/win_handles.h"

struct ExchangeState {
    int32_t ExchangeKind;
    SOCKET Socket = INVALID_SOCKET;
    char ServerAddress[16];
    GlobalBlock RequestBuffer;
    GlobalBlock ResponseBuffer; // capacity bytes; the last byte always stays zero
    size_t ReceivedLength;
    char StatusToken[16];
    int32_t HeaderLength;
};
extern ExchangeState exchange;

// The prelude checks of a command of that kind; false when the command must end.
bool ExchangePrelude(int32_t kind);
// Opens the socket and requests the connection for the request in RequestBuffer.
void StartExchange(int32_t kind, size_t responseCapacity);
void EndExchange();
// Releases the request and response buffers of the previous exchange.
void ReleaseExchangeBuffers();
void CmdResetConnection(int command);
LRESULT OnSocketEvent(HWND window, WPARAM wParam, LPARAM lParam);
