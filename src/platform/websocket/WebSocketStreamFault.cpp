/*
 * Maps a stream fault to its close code; ProtocolViolation, like a value outside the enum, leaves
 * the switch and gets the protocol-error code after it.
 */
#include "platform/websocket/WebSocketStreamFault.h"

#include "platform/websocket/WebSocketCloseStatus.h"

namespace corvel {

quint16 closeCodeFor(WebSocketStreamFault fault) noexcept {
    switch (fault) {
    case WebSocketStreamFault::InvalidText:
        return WebSocketCloseStatus::invalidPayload;
    case WebSocketStreamFault::TooLarge:
        return WebSocketCloseStatus::messageTooBig;
    case WebSocketStreamFault::ProtocolViolation:
        break;
    }
    return WebSocketCloseStatus::protocolError;
}

} // namespace corvel
