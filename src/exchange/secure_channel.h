// The exchange's TLS layer: Schannel (secur32.dll, loaded for the first exchange) between the
// engine and its socket. The handshake runs in the socket's events; the request is encrypted and
// sent only once the server's certificate and the protocol (TLS 1.2 or newer) have been checked,
// and what the server sends is decrypted into the exchange's ResponseBuffer.
#pragma once
#include <cstddef>

// What a round of receiving ended with.
enum class ChannelReceipt {
    Waiting, // nothing more for now, or the round's share read
    Closed,  // the server has closed (close_notify or end of stream) and everything is read
    Full,    // the response buffer holds all it can
    Failed,  // the handshake, the certificate or a record failed
};

// At FD_CONNECT: credentials, a new context and the first handshake message, sent. False when
// Schannel is missing or refuses.
bool OpenSecureChannel();
// At FD_WRITE: what waits to be sent goes on (handshake messages, then the request's records).
void SendSecure();
// At FD_READ (at most share bytes, so that one event never holds the thread long) and FD_CLOSE
// (SIZE_MAX: to the end): receives, advances the handshake or decrypts into ResponseBuffer, and
// sends what that gives.
ChannelReceipt ReceiveSecure(size_t share);
// True once the handshake has ended and the server's certificate has been accepted.
bool SecureChannelEstablished();
// Releases the context, the credentials and the buffers (harmless when none are held).
void CloseSecureChannel();
