#pragma once

#include <QtGlobal>

namespace corvel {

// Frame opcodes of RFC 6455 section 5.2; the other values are reserved.
enum class WebSocketOpcode : quint8 {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

constexpr bool isControlOpcode(WebSocketOpcode opcode) noexcept {
    return (static_cast<quint8>(opcode) & 0x8) != 0;
}

} // namespace corvel
