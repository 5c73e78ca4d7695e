#pragma once

#include "platform/websocket/WebSocketOpcode.h"

#include <QByteArray>

namespace corvel {

// One decoded frame, payload already unmasked.
struct WebSocketFrame {
    WebSocketOpcode opcode = WebSocketOpcode::Binary;
    bool final = true;
    QByteArray payload;

    friend bool operator==(const WebSocketFrame&, const WebSocketFrame&) = default;
};

} // namespace corvel
