#pragma once

#include <QtGlobal>

namespace corvel {

// Why an incoming byte stream cannot be read further; each carries the close
// code sent to the peer when the connection is failed.
enum class WebSocketStreamFault : quint8 {
    ProtocolViolation, // 1002
    InvalidText,       // 1007
    TooLarge,          // 1009
};

quint16 closeCodeFor(WebSocketStreamFault fault) noexcept;

} // namespace corvel
