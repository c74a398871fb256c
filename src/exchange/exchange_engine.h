// The exchange engine: one HTTP exchange at a time over a non-blocking socket whose events
// arrive as SocketEventMessage.
#pragma once
#include <windows.h>
#include <winsock.h>

#include <cstddef>
#include <cstdint>

#include "shell/win_handles.h"

// Response capacity of a feed and of a vote's reply: 4,999 bytes and the zero after them.
inline constexpr size_t ResponseCapacity = 5000;
// The wait after a resume before the refresh runs.
inline constexpr unsigned ResumeWaitMs = 15000;

struct ExchangeState {
    int32_t ExchangeKind; // ExchangeKindValue
    // The exchange under way, or the last one; closed only through CloseExchangeSocket.
    SOCKET Socket = INVALID_SOCKET;
    char ServerAddress[16];
    GlobalBlock RequestBuffer;
    // capacity bytes, zero-filled; at most capacity - 1 are received, so a zero always follows.
    // Once it is full the exchange completes with what fits and the rest is never read.
    GlobalBlock ResponseBuffer;
    size_t ReceivedLength;
    char StatusToken[16];
    int32_t HeaderLength;
    // AutoRefresh as it was when the feed under way started, so that a refresh turned away as
    // busy leaves the mark of the one under way as it was.
    int ExchangeAutoRefresh;
    // Counts started exchanges: a response handed over runs message loops (message boxes,
    // pages), and an exchange started meanwhile must not be ended with it.
    uint32_t Generation;
    // The wait after a resume; always ResumeWaitMs in the program, shortened by tests that link
    // the engine.
    unsigned ResumeWait = ResumeWaitMs;
};
extern ExchangeState exchange;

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
