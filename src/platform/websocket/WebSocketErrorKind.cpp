/*
 * Turns an error kind into the fixed lower-case word that begins the what() text of every
 * WebSocketError. A single switch does the mapping, and its results view string literals, so they
 * stay valid for the whole run and nobody has to free them.
 */
#include "platform/websocket/WebSocketErrorKind.h"

namespace corvel {

QLatin1StringView symbolicName(WebSocketErrorKind kind) noexcept {
    switch (kind) {
    case WebSocketErrorKind::InvalidRequest:
        return QLatin1StringView("invalid_request");
    case WebSocketErrorKind::HostNotFound:
        return QLatin1StringView("host_not_found");
    case WebSocketErrorKind::ConnectionRefused:
        return QLatin1StringView("connection_refused");
    case WebSocketErrorKind::NetworkUnreachable:
        return QLatin1StringView("network_unreachable");
    case WebSocketErrorKind::TimedOut:
        return QLatin1StringView("timed_out");
    case WebSocketErrorKind::ConnectionReset:
        return QLatin1StringView("connection_reset");
    case WebSocketErrorKind::TlsFailure:
        return QLatin1StringView("tls_failure");
    case WebSocketErrorKind::HandshakeRefused:
        return QLatin1StringView("handshake_refused");
    case WebSocketErrorKind::HandshakeInvalid:
        return QLatin1StringView("handshake_invalid");
    case WebSocketErrorKind::ProtocolViolation:
        return QLatin1StringView("protocol_violation");
    case WebSocketErrorKind::MessageTooLarge:
        return QLatin1StringView("message_too_large");
    case WebSocketErrorKind::Closed:
        return QLatin1StringView("closed");
    case WebSocketErrorKind::Cancelled:
        return QLatin1StringView("cancelled");
    case WebSocketErrorKind::NotOpen:
        return QLatin1StringView("not_open");
    // Other leaves the switch instead of returning, so it shares the final return with a value
    // outside the enumeration, and the function has a result for any input.
    case WebSocketErrorKind::Other:
        break;
    }
    return QLatin1StringView("other");
}

} // namespace corvel
