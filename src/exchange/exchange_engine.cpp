#include "exchange/exchange_engine.h"

#include <wininet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "deployment_settings.h"
#include "exchange/feed.h"
#include "exchange/secure_channel.h"
#include "exchange/update.h"
#include "exchange/vote_outcome.h"
#include "model/exchange_messages.h"
#include "platform/command_ids.h"
#include "platform/messages.h"
#include "platform/socket_api.h"
#include "platform/system_library.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "text/text_routines.h"
#include "text/web_text.h"

namespace {

constexpr WORD SocketVersion = MAKEWORD(1, 1);
// FD_WRITE: a request larger than the socket takes at once goes on when it has room again.
constexpr long SocketEvents = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE; // 0x33
constexpr int ReceivePiece = 128;
// The most handed to one send; the socket takes what it has room for.
constexpr size_t SendPiece = 64 * 1024;
// Pieces read for one FD_READ at most (8 KiB), so that one event never holds the thread long.
constexpr size_t PiecesPerRead = 64;
// The same share of what arrives over TLS, in bytes received.
constexpr size_t ReadShare = PiecesPerRead * ReceivePiece;

// A refresh started by a timer or a power event shows no messages.
bool Quiet(int32_t kind) {
    return kind == ExchangeFeed && tray.AutoRefresh;
}

void Tell(ExchangeMessage message) {
    ShowMessage(ExchangeMessageOf(message));
}

void TellUnlessQuiet(int32_t kind, ExchangeMessage message) {
    if (!Quiet(kind))
        Tell(message);
}

// A refresh that ends before its exchange starts takes its AutoRefresh mark with it.
bool EndCommand(int32_t kind) {
    if (kind == ExchangeFeed)
        tray.AutoRefresh = 0;
    return false;
}

bool RestartSockets() {
    const SocketApi* sockets = Sockets();
    if (!sockets)
        return false;
    sockets->Cleanup();
    WSADATA data;
    return sockets->Startup(SocketVersion, &data) == 0;
}

bool ServerReachable() {
    // wininet serves this test alone: it is loaded for the first exchange, not at start.
    auto check = InternetApi().Find<decltype(InternetCheckConnectionA)>("InternetCheckConnectionA");
    return check && check(settings::ServerSite, FLAG_ICC_FORCE_CONNECTION, 0) == TRUE;
}

// ServerAddress := the first address resolving ServerHost gives; false when there is none.
bool ResolveServer() {
    hostent* host = Sockets()->HostByName(settings::ServerHost);
    if (!host || host->h_addrtype != AF_INET || !host->h_addr_list || !host->h_addr_list[0])
        return false;
    in_addr address;
    memcpy(&address, host->h_addr_list[0], sizeof address);
    if (address.s_addr == 0)
        return false;
    CopyText(exchange.ServerAddress, Sockets()->TextOfAddress(address));
    return true;
}

ExchangeMessage BusyMessageOf(int32_t kind) {
    switch (kind) {
    case ExchangeSubmit:
        return ExchangeMessage::BusyVote;
    case ExchangeUpdate:
        return ExchangeMessage::BusyUpdate;
    default:
        return ExchangeMessage::BusyFeed;
    }
}

void WriteCommentsStatus(ExchangeMessage message) {
    if (HWND comments = GetDlgItem(mainWindow.Window, control::CommentsBox))
        SetWindowTextA(comments, ExchangeMessageOf(message));
}

// The exchange stops without EndExchange: its buffers stay until the next command.
void AbandonExchange() {
    exchange.ExchangeKind = ExchangeIdle;
    tray.AutoRefresh = 0;
}

// What a round of receiving ended with.
enum class Receiving {
    Waiting, // nothing more for now, an error, or the round's share read
    Closed,  // the server has closed and everything has been read
    Full,    // the response buffer holds all it can
};

// Receives what the socket holds, at most ReceivePiece bytes at a time, until it has nothing
// more for now, the server has closed, the buffer is full or pieces pieces have been read. A
// round that stops at its share leaves data in the socket, so Windows Sockets posts FD_READ
// again: the message loop runs between rounds whatever the sender does.
Receiving ReceiveAvailable(size_t pieces) {
    SOCKET socket = exchange.Socket.get();
    for (size_t piece = 0; piece < pieces; ++piece) {
        char* buffer = exchange.ResponseBuffer.data();
        size_t capacity = exchange.ResponseBuffer.size();
        if (!buffer || capacity == 0 || exchange.ReceivedLength >= capacity - 1)
            return Receiving::Full;
        size_t room = capacity - 1 - exchange.ReceivedLength;
        int wanted = static_cast<int>(std::min<size_t>(room, ReceivePiece));
        int received = Sockets()->Receive(socket, buffer + exchange.ReceivedLength, wanted, 0);
        if (received == 0)
            return Receiving::Closed;
        if (received == SOCKET_ERROR)
            return Receiving::Waiting;
        exchange.ReceivedLength += static_cast<size_t>(received);
        buffer[exchange.ReceivedLength] = '\0';
    }
    return Receiving::Waiting;
}

// Tests the status, splits off the header and hands the body to the part that applies it.
void ProcessResponse() {
    char* buffer = exchange.ResponseBuffer.data();
    if (!buffer)
        return;
    ExtractStatusToken(buffer, exchange.StatusToken, sizeof exchange.StatusToken);
    if (CompareText(exchange.StatusToken, "399") == -1) {
        if (!tray.AutoRefresh) {
            char text[ServerStatusMessageSize];
            FormatText(text, ExchangeMessageOf(ExchangeMessage::ServerStatus),
                       exchange.StatusToken);
            ShowMessage(text);
        }
        return;
    }
    int32_t received = static_cast<int32_t>(exchange.ReceivedLength);
    exchange.HeaderLength = FindHttpBody(buffer, received);
    if (exchange.HeaderLength < 0 || exchange.HeaderLength > received)
        exchange.HeaderLength = 0;
    char* body = buffer + exchange.HeaderLength;
    size_t length = static_cast<size_t>(received - exchange.HeaderLength);
    if (exchange.ExchangeKind == ExchangeUpdate)
        ApplyUpdate(body, length);
    else if (body[0] == 'D' || body[0] == 'd')
        ApplyFeed(body, length);
    else if (exchange.ExchangeKind == ExchangeSubmit)
        ApplySubmissionOutcome(body, length);
}

// The response is complete (the server closed, or the buffer is full): closes the socket, tests
// the response, hands its body over and ends the exchange.
void CompleteExchange() {
    CloseExchangeSocket();
    uint32_t generation = exchange.Generation;
    ProcessResponse();
    // Handing over may run message loops; an exchange started meanwhile is not this one's.
    if (exchange.Generation == generation)
        EndExchange();
}

// Sends what is left of the request until it is all sent or the socket has no room for now
// (WSAEWOULDBLOCK, after which Windows Sockets posts FD_WRITE). Another error ends nothing
// here: the connection's FD_CLOSE does.
void SendRemaining() {
    const char* request = exchange.RequestBuffer.data();
    while (request && exchange.SentLength < exchange.RequestLength) {
        size_t left = exchange.RequestLength - exchange.SentLength;
        int piece = static_cast<int>(std::min(left, SendPiece));
        int sent = Sockets()->Send(exchange.Socket.get(), request + exchange.SentLength, piece, 0);
        if (sent <= 0)
            return;
        exchange.SentLength += static_cast<size_t>(sent);
    }
}

// The exchange ends before the message box, whose message loop would otherwise deliver further
// events of this socket.
void FailConnection(ExchangeMessage message) {
    const bool quiet = tray.AutoRefresh != 0;
    CloseExchangeSocket();
    if (message == ExchangeMessage::Connect)
        Sockets()->Cleanup();
    AbandonExchange();
    if (!quiet)
        Tell(message);
}

void OnConnect(int error) {
    if (error != 0) {
        FailConnection(ExchangeMessage::Connect);
        return;
    }
    const char* request = exchange.RequestBuffer.data();
    exchange.RequestLength = request ? strnlen(request, exchange.RequestBuffer.size()) : 0;
    exchange.SentLength = 0;
    if constexpr (settings::ServerTls) {
        // Never in the clear: the request waits for the handshake and the certificate's test.
        if (!OpenSecureChannel())
            FailConnection(ExchangeMessage::Secure);
    } else {
        SendRemaining();
    }
}

// A round of receiving over TLS. A failure before the certificate has been accepted ends the
// exchange with the secure connection message: nothing has been sent.
void OnSecureReceipt(ChannelReceipt receipt) {
    if (receipt == ChannelReceipt::Waiting)
        return;
    if (receipt != ChannelReceipt::Failed) {
        CompleteExchange();
    } else if (!SecureChannelEstablished()) {
        FailConnection(ExchangeMessage::Secure);
    } else {
        CloseExchangeSocket();
        WriteCommentsStatus(ExchangeMessage::ReadStatus);
        AbandonExchange();
    }
}

void OnRead(int error) {
    if (error != 0) {
        WriteCommentsStatus(ExchangeMessage::ReadStatus);
        AbandonExchange();
        return;
    }
    if constexpr (settings::ServerTls) {
        OnSecureReceipt(ReceiveSecure(ReadShare));
        return;
    }
    // A full buffer completes the exchange with what fits: the rest is never read, and closing
    // the socket stops the sender.
    if (ReceiveAvailable(PiecesPerRead) == Receiving::Full)
        CompleteExchange();
}

void OnClose(int error) {
    if (error == WSAECONNRESET || error == WSAECONNABORTED) {
        CloseExchangeSocket();
        EndExchange();
        return;
    }
    if (error != 0) {
        CloseExchangeSocket();
        WriteCommentsStatus(ExchangeMessage::CloseStatus);
        EndExchange();
        return;
    }
    // What arrived with the close; the server has stopped sending, so this ends.
    if constexpr (settings::ServerTls) {
        OnSecureReceipt(ReceiveSecure(SIZE_MAX));
        return;
    }
    ReceiveAvailable(SIZE_MAX);
    CompleteExchange();
}

} // namespace

bool ExchangePrelude(int32_t kind) {
    if (exchange.ExchangeKind != ExchangeIdle) {
        // The exchange under way is not touched; it completes normally.
        TellUnlessQuiet(kind, BusyMessageOf(exchange.ExchangeKind));
        if (kind == ExchangeFeed)
            tray.AutoRefresh =
                exchange.ExchangeKind == ExchangeFeed ? exchange.ExchangeAutoRefresh : 0;
        return false;
    }
    if (!RestartSockets()) {
        TellUnlessQuiet(kind, ExchangeMessage::Startup);
        return EndCommand(kind);
    }
    if (!ServerReachable()) {
        TellUnlessQuiet(kind, ExchangeMessage::Connection);
        return EndCommand(kind);
    }
    if (!ResolveServer()) {
        if (kind == ExchangeFeed)
            TellUnlessQuiet(kind, ExchangeMessage::Connection);
        return EndCommand(kind);
    }
    if (kind != ExchangeFeed)
        return true;
    if (tray.PowerState == PowerSuspended)
        return EndCommand(kind);
    if (tray.PowerState == PowerResumed) {
        tray.PowerState = PowerNormal;
        Sleep(exchange.ResumeWait); // blocks the thread: no message is processed meanwhile
        return true;
    }
    if (tray.AutoRefresh && !mainWindow.WindowHidden)
        return EndCommand(kind);
    return true;
}

ExchangeStart StartExchange(int32_t kind, size_t responseCapacity) {
    // The response buffer first: without room for the response there is nothing to connect for.
    if (!exchange.ResponseBuffer.Allocate(responseCapacity)) {
        EndCommand(kind);
        return ExchangeStart::NoMemory;
    }
    CloseExchangeSocket();
    const SocketApi* sockets = Sockets();
    exchange.Socket.reset(sockets ? sockets->Open(AF_INET, SOCK_STREAM, 0) : INVALID_SOCKET);
    if (!exchange.Socket) {
        TellUnlessQuiet(kind, ExchangeMessage::Socket);
        if (sockets)
            sockets->Cleanup();
        EndCommand(kind);
        return ExchangeStart::Refused;
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = NetworkOrder(settings::ServerPort);
    server.sin_addr.s_addr = sockets->AddressOfText(exchange.ServerAddress);
    if (server.sin_addr.s_addr == 0) {
        TellUnlessQuiet(kind, ExchangeMessage::Address);
        CloseExchangeSocket();
        EndCommand(kind);
        return ExchangeStart::Refused;
    }
    if (sockets->AsyncSelect(exchange.Socket.get(), mainWindow.Window, SocketEventMessage,
                             SocketEvents) != 0) {
        TellUnlessQuiet(kind, ExchangeMessage::Select);
        CloseExchangeSocket();
        EndCommand(kind);
        return ExchangeStart::Refused;
    }
    // Non-blocking since the event registration: the outcome arrives as FD_CONNECT.
    sockets->Connect(exchange.Socket.get(), reinterpret_cast<sockaddr*>(&server), sizeof server);
    exchange.ExchangeKind = kind;
    exchange.ExchangeAutoRefresh = kind == ExchangeFeed ? tray.AutoRefresh : 0;
    ++exchange.Generation;
    exchange.ReceivedLength = 0;
    exchange.RequestLength = 0; // measured once connected
    exchange.SentLength = 0;
    return ExchangeStart::Started;
}

void EndExchange() {
    exchange.ResponseBuffer.Release();
    tray.AutoRefresh = 0;
    exchange.ExchangeKind = ExchangeIdle;
    exchange.RequestBuffer.Release();
    DrawMenuBar(mainWindow.Window); // items changed by a feed or a vote show at once
}

void ReleaseExchangeBuffers() {
    exchange.RequestBuffer.Release();
    exchange.ResponseBuffer.Release();
}

void CloseExchangeSocket() {
    exchange.Socket.reset();
    if constexpr (settings::ServerTls)
        CloseSecureChannel();
}

void CmdResetConnection(int /*command*/) {
    exchange.ExchangeKind = ExchangeIdle;
    tray.AutoRefresh = 0;
    CloseExchangeSocket();
    if (!RestartSockets()) {
        Tell(ExchangeMessage::Startup);
        return;
    }
    if (!ServerReachable())
        Tell(ExchangeMessage::Connection);
}

LRESULT OnSocketEvent(HWND /*window*/, WPARAM wParam, LPARAM lParam) {
    // Events of a socket already closed (a reset, an ended exchange) may still be queued.
    if (!exchange.Socket || static_cast<SOCKET>(wParam) != exchange.Socket.get())
        return 0;
    int error = WSAGETSELECTERROR(lParam);
    switch (WSAGETSELECTEVENT(lParam)) {
    case FD_CONNECT:
        OnConnect(error);
        break;
    case FD_READ:
        OnRead(error);
        break;
    case FD_WRITE:
        if (error != 0)
            break;
        if constexpr (settings::ServerTls)
            SendSecure();
        else
            SendRemaining();
        break;
    case FD_CLOSE:
        OnClose(error);
        break;
    default:
        break;
    }
    return 0;
}
