#pragma once

#include <QtGlobal>

namespace corvel {

// Close codes with a fixed meaning in RFC 6455 section 7.4.1.
namespace WebSocketCloseStatus {
inline constexpr quint16 normal = 1000;
inline constexpr quint16 goingAway = 1001;
inline constexpr quint16 protocolError = 1002;
inline constexpr quint16 noStatusReceived = 1005;
inline constexpr quint16 invalidPayload = 1007;
inline constexpr quint16 messageTooBig = 1009;

// Whether a peer may put this code on the wire (1005, 1006 and 1015 are local-only).
constexpr bool isSendable(int code) noexcept {
    if (code >= 3000 && code <= 4999) {
        return true;
    }
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014);
}
} // namespace WebSocketCloseStatus

} // namespace corvel
