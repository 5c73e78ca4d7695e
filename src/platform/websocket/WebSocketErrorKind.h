#pragma once

#include <QLatin1StringView>
#include <QtGlobal>

namespace corvel {

// What went wrong with a WebSocket connection, named by what happened rather
// than by a platform's error number.
enum class WebSocketErrorKind : quint8 {
    InvalidRequest,     // bad URL or subprotocol; nothing was sent
    HostNotFound,       // the name did not resolve
    ConnectionRefused,  // nothing listens at the address
    NetworkUnreachable, // no route, network down
    TimedOut,           // the operating system gave up waiting
    ConnectionReset,    // the peer or the network dropped the connection without a close frame
    TlsFailure,         // TLS handshake or certificate verification failed
    HandshakeRefused,   // the server answered the upgrade with a status other than 101
    HandshakeInvalid,   // a 101 answer that does not complete the handshake
    ProtocolViolation,  // the peer broke the framing rules
    MessageTooLarge,    // a frame or message above the configured limit
    Closed,             // a close frame was sent or received
    Cancelled,          // the client aborted the connection
    NotOpen,            // an operation on a connection that was never opened
    Other,
};

// Stable lower-case name for log lines ("connection_refused").
QLatin1StringView symbolicName(WebSocketErrorKind kind) noexcept;

} // namespace corvel
