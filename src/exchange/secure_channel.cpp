#include "exchange/secure_channel.h"

#define SECURITY_WIN32
#include <windows.h>
#include <winsock.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>

#include <algorithm>
#include <cstring>

#include "deployment_settings.h"
#include "exchange/server_certificate.h"
#include "platform/handle_owners.h"
#include "platform/socket_api.h"
#include "platform/system_library.h"
#include "state/program_state.h"

namespace {

constexpr DWORD ContextRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                 ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                 ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;
constexpr DWORD ModernProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
// Room for the largest record (16 KiB and its framing) and one share of the socket's data.
constexpr size_t IncomingCapacity = 40 * 1024;
// Bytes received with one call at most.
constexpr size_t ReceivePiece = 8 * 1024;

// The TLS connection of the exchange under way. Written here only.
struct SecureChannelState {
    CredHandle Credentials;
    bool HasCredentials;
    CtxtHandle Context;
    bool HasContext;
    bool Established;
    SecPkgContext_StreamSizes Sizes;
    GlobalBlock Incoming; // ciphertext received and not yet used
    size_t IncomingLength;
    GlobalBlock Outgoing; // ciphertext to send: a handshake message or one record of the request
    size_t OutgoingLength;
    size_t OutgoingSent;
};
SecureChannelState channel;
PSecurityFunctionTableA sspi;

bool LoadSspi() {
    if (!sspi) {
        auto initialize =
            SecurityApi().Find<decltype(InitSecurityInterfaceA)>("InitSecurityInterfaceA");
        sspi = initialize ? initialize() : nullptr;
    }
    return sspi != nullptr;
}

// Protocols older than TLS 1.2 are never offered. A system that knows no TLS 1.3 for these
// credentials is asked for TLS 1.2 alone.
bool AcquireCredentials() {
    for (DWORD protocols : {ModernProtocols, DWORD{SP_PROT_TLS1_2_CLIENT}}) {
        SCHANNEL_CRED credentials{};
        credentials.dwVersion = SCHANNEL_CRED_VERSION;
        credentials.grbitEnabledProtocols = protocols;
        credentials.dwFlags =
            SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
        char package[] = UNISP_NAME_A;
        if (sspi->AcquireCredentialsHandleA(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr,
                                            &credentials, nullptr, nullptr, &channel.Credentials,
                                            nullptr) == SEC_E_OK)
            return channel.HasCredentials = true;
    }
    return false;
}

// Appends bytes to what waits to be sent.
bool Queue(const void* bytes, size_t length) {
    size_t waiting = channel.OutgoingLength - channel.OutgoingSent;
    GlobalBlock joined;
    if (!joined.Allocate(waiting + length))
        return false;
    memcpy(joined.data(), channel.Outgoing.data() + channel.OutgoingSent, waiting);
    memcpy(joined.data() + waiting, bytes, length);
    channel.Outgoing.Swap(joined);
    channel.OutgoingLength = waiting + length;
    channel.OutgoingSent = 0;
    return true;
}

// Queues a handshake message Schannel wrote and frees its buffer.
bool QueueToken(SecBuffer& token) {
    bool queued = true;
    if (token.pvBuffer) {
        if (token.cbBuffer)
            queued = Queue(token.pvBuffer, token.cbBuffer);
        sspi->FreeContextBuffer(token.pvBuffer);
    }
    return queued;
}

// Keeps the bytes Schannel left unused (SECBUFFER_EXTRA) at the start of Incoming.
void KeepExtra(const SecBuffer& extra) {
    size_t kept = extra.BufferType == SECBUFFER_EXTRA ? extra.cbBuffer : 0;
    if (kept > channel.IncomingLength)
        kept = 0;
    memmove(channel.Incoming.data(), channel.Incoming.data() + channel.IncomingLength - kept, kept);
    channel.IncomingLength = kept;
}

// Encrypts the next piece of the request into Outgoing; false when nothing is left or it fails.
bool SealNextRecord() {
    const char* request = exchange.RequestBuffer.data();
    if (!request || exchange.SentLength >= exchange.RequestLength)
        return false;
    const SecPkgContext_StreamSizes& sizes = channel.Sizes;
    size_t piece =
        std::min<size_t>(exchange.RequestLength - exchange.SentLength, sizes.cbMaximumMessage);
    size_t record = sizes.cbHeader + sizes.cbMaximumMessage + sizes.cbTrailer;
    if (channel.Outgoing.size() < record && !channel.Outgoing.Allocate(record))
        return false;
    char* out = channel.Outgoing.data();
    memcpy(out + sizes.cbHeader, request + exchange.SentLength, piece);
    SecBuffer buffers[4] = {
        {sizes.cbHeader, SECBUFFER_STREAM_HEADER, out},
        {static_cast<ULONG>(piece), SECBUFFER_DATA, out + sizes.cbHeader},
        {sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, out + sizes.cbHeader + piece},
        {0, SECBUFFER_EMPTY, nullptr},
    };
    SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
    if (sspi->EncryptMessage(&channel.Context, 0, &message, 0) != SEC_E_OK)
        return false;
    channel.OutgoingLength = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
    channel.OutgoingSent = 0;
    exchange.SentLength += piece;
    return true;
}

// The handshake has ended: the protocol and the server's certificate decide whether the request
// may go.
bool AcceptServer() {
    SecPkgContext_ConnectionInfo connection{};
    if (sspi->QueryContextAttributesA(&channel.Context, SECPKG_ATTR_CONNECTION_INFO, &connection) !=
            SEC_E_OK ||
        (connection.dwProtocol & ModernProtocols) == 0)
        return false;
    if (sspi->QueryContextAttributesA(&channel.Context, SECPKG_ATTR_STREAM_SIZES, &channel.Sizes) !=
        SEC_E_OK)
        return false;
    PCCERT_CONTEXT certificate = nullptr;
    if (sspi->QueryContextAttributesA(&channel.Context, SECPKG_ATTR_REMOTE_CERT_CONTEXT,
                                      &certificate) != SEC_E_OK ||
        !certificate)
        return false;
    return ServerCertificateTrusted(certificate);
}

// Feeds what has arrived to the handshake until it needs more, fails or ends.
ChannelReceipt Handshake() {
    for (;;) {
        SecBuffer input[2] = {
            {static_cast<ULONG>(channel.IncomingLength), SECBUFFER_TOKEN, channel.Incoming.data()},
            {0, SECBUFFER_EMPTY, nullptr},
        };
        SecBuffer output{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc inputs{SECBUFFER_VERSION, 2, input};
        SecBufferDesc outputs{SECBUFFER_VERSION, 1, &output};
        ULONG granted = 0;
        SECURITY_STATUS status = sspi->InitializeSecurityContextA(
            &channel.Credentials, &channel.Context, nullptr, ContextRequest, 0, 0, &inputs, 0,
            nullptr, &outputs, &granted, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE)
            return channel.IncomingLength < IncomingCapacity ? ChannelReceipt::Waiting
                                                             : ChannelReceipt::Failed;
        if (!QueueToken(output) || (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED))
            return ChannelReceipt::Failed;
        KeepExtra(input[1]);
        if (status == SEC_E_OK) {
            if (!AcceptServer())
                return ChannelReceipt::Failed;
            channel.Established = true;
            return ChannelReceipt::Waiting;
        }
        if (channel.IncomingLength == 0)
            return ChannelReceipt::Waiting;
    }
}

// Copies decrypted bytes into ResponseBuffer, as many as it has room for; true when it is full.
bool AppendResponse(const char* bytes, size_t length) {
    char* buffer = exchange.ResponseBuffer.data();
    size_t capacity = exchange.ResponseBuffer.size();
    if (!buffer || capacity == 0 || exchange.ReceivedLength >= capacity - 1)
        return true;
    size_t taken = std::min(length, capacity - 1 - exchange.ReceivedLength);
    memcpy(buffer + exchange.ReceivedLength, bytes, taken);
    exchange.ReceivedLength += taken;
    buffer[exchange.ReceivedLength] = '\0';
    return exchange.ReceivedLength >= capacity - 1;
}

// Decrypts every complete record that has arrived into ResponseBuffer.
ChannelReceipt Decrypt() {
    while (channel.IncomingLength > 0) {
        SecBuffer buffers[4] = {
            {static_cast<ULONG>(channel.IncomingLength), SECBUFFER_DATA, channel.Incoming.data()},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
        };
        SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
        SECURITY_STATUS status = sspi->DecryptMessage(&channel.Context, &message, 0, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE)
            return ChannelReceipt::Waiting;
        if (status == SEC_I_CONTEXT_EXPIRED) // the server's close_notify
            return ChannelReceipt::Closed;
        if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE)
            return ChannelReceipt::Failed;
        bool full = false;
        SecBuffer noExtra{0, SECBUFFER_EMPTY, nullptr};
        const SecBuffer* extra = &noExtra;
        for (const SecBuffer& buffer : buffers) {
            if (buffer.BufferType == SECBUFFER_DATA)
                full = AppendResponse(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
            else if (buffer.BufferType == SECBUFFER_EXTRA)
                extra = &buffer;
        }
        KeepExtra(*extra);
        if (full)
            return ChannelReceipt::Full;
        // What follows goes to the handshake (TLS 1.3's messages after it, a new handshake the
        // server asks for), whose end tests the server again.
        if (status == SEC_I_RENEGOTIATE) {
            channel.Established = false;
            ChannelReceipt handshake = Handshake();
            if (handshake != ChannelReceipt::Waiting || !channel.Established)
                return handshake;
        }
    }
    return ChannelReceipt::Waiting;
}

} // namespace

bool OpenSecureChannel() {
    CloseSecureChannel();
    if (!LoadSspi() || !channel.Incoming.Allocate(IncomingCapacity) || !AcquireCredentials())
        return false;
    SecBuffer output{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outputs{SECBUFFER_VERSION, 1, &output};
    ULONG granted = 0;
    char host[sizeof settings::ServerHost];
    memcpy(host, settings::ServerHost, sizeof host);
    SECURITY_STATUS status =
        sspi->InitializeSecurityContextA(&channel.Credentials, nullptr, host, ContextRequest, 0, 0,
                                         nullptr, 0, &channel.Context, &outputs, &granted, nullptr);
    if (status != SEC_I_CONTINUE_NEEDED) {
        if (output.pvBuffer)
            sspi->FreeContextBuffer(output.pvBuffer);
        return false;
    }
    channel.HasContext = true;
    if (!QueueToken(output))
        return false;
    SendSecure();
    return true;
}

void SendSecure() {
    SOCKET socket = exchange.Socket.get();
    for (;;) {
        if (channel.OutgoingSent >= channel.OutgoingLength &&
            (!channel.Established || !SealNextRecord()))
            return;
        int sent =
            Sockets()->Send(socket, channel.Outgoing.data() + channel.OutgoingSent,
                            static_cast<int>(channel.OutgoingLength - channel.OutgoingSent), 0);
        if (sent <= 0)
            return; // WSAEWOULDBLOCK: FD_WRITE follows; another error: FD_CLOSE does
        channel.OutgoingSent += static_cast<size_t>(sent);
    }
}

ChannelReceipt ReceiveSecure(size_t share) {
    if (!channel.HasContext)
        return ChannelReceipt::Failed;
    SOCKET socket = exchange.Socket.get();
    // Until the socket has nothing more for now, as a plain exchange reads: Windows Sockets
    // posts the next FD_READ or FD_CLOSE only then.
    for (size_t received = 0; received < share;) {
        size_t room = IncomingCapacity - channel.IncomingLength;
        int wanted = static_cast<int>(std::min({room, share - received, ReceivePiece}));
        int piece = wanted > 0
                        ? Sockets()->Receive(
                              socket, channel.Incoming.data() + channel.IncomingLength, wanted, 0)
                        : SOCKET_ERROR;
        if (piece == SOCKET_ERROR)
            return ChannelReceipt::Waiting;
        if (piece == 0)
            return channel.Established ? ChannelReceipt::Closed : ChannelReceipt::Failed;
        channel.IncomingLength += static_cast<size_t>(piece);
        received += static_cast<size_t>(piece);
        ChannelReceipt receipt = channel.Established ? Decrypt() : Handshake();
        SendSecure();
        // Data that came with the handshake's end is the response's first bytes.
        if (receipt == ChannelReceipt::Waiting && channel.Established)
            receipt = Decrypt();
        if (receipt != ChannelReceipt::Waiting)
            return receipt;
    }
    return ChannelReceipt::Waiting;
}

bool SecureChannelEstablished() {
    return channel.Established;
}

void CloseSecureChannel() {
    if (channel.HasContext)
        sspi->DeleteSecurityContext(&channel.Context);
    if (channel.HasCredentials)
        sspi->FreeCredentialsHandle(&channel.Credentials);
    channel.HasContext = channel.HasCredentials = channel.Established = false;
    channel.Incoming.Release();
    channel.Outgoing.Release();
    channel.IncomingLength = channel.OutgoingLength = channel.OutgoingSent = 0;
}
