#pragma once

#include "platform/websocket/WebSocketOpcode.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>

namespace corvel {

// Encodes client frames: always masked with the given key (RFC 6455 5.3).
class WebSocketFrameWriter {
public:
    using MaskKey = std::array<quint8, 4>;

    static QByteArray encode(WebSocketOpcode opcode, QByteArrayView payload, const MaskKey& mask,
                             bool final = true);
    static QByteArray closePayload(quint16 code, QByteArrayView reason = {});

    // A fresh key from the system's random source, as the RFC asks for.
    static MaskKey randomMask();
};

} // namespace corvel
