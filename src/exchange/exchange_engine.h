// The exchange engine: one HTTP exchange at a time over a non-blocking socket whose events
// arrive as SocketEventMessage.
#pragma once
#include <windows.h>
#include <winsock.h>

#include <cstddef>
#include <cstdint>

// Response capacity of a feed and of a vote's reply: 4,999 bytes and the zero after them.
inline constexpr size_t ResponseCapacity = 5000;

// The prelude checks of a command of that kind; false when the command must end. A refresh
// turned away here has its AutoRefresh mark cleared.
bool ExchangePrelude(int32_t kind);
enum class ExchangeStart {
    Started,
    Refused,  // no socket, address or event registration; its message has been shown
    NoMemory, // no response buffer of that capacity could be had; nothing has been shown
};
// Allocates ResponseBuffer (responseCapacity zero bytes), opens the socket and requests the
// connection for the request in RequestBuffer; when started, ExchangeKind := kind.
ExchangeStart StartExchange(int32_t kind, size_t responseCapacity);
void EndExchange();
// Releases the request and response buffers of the previous exchange.
void ReleaseExchangeBuffers();
// Closes the exchange's socket, if one is open (also at the main window's destruction).
void CloseExchangeSocket();
void CmdResetConnection(int command);
LRESULT OnSocketEvent(HWND window, WPARAM wParam, LPARAM lParam);
