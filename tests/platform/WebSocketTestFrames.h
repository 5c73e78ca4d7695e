#pragma once

#include "platform/websocket/WebSocketOpcode.h"

#include <QByteArray>

namespace corvel::test {

// Encodes a frame as a server would send it (unmasked unless asked), with
// free control over the bits a faulty peer might get wrong.
inline QByteArray serverFrame(WebSocketOpcode opcode, const QByteArray& payload, bool final = true,
                              quint8 rsv = 0, bool masked = false) {
    QByteArray frame;
    frame.append(static_cast<char>((final ? 0x80 : 0) | (rsv << 4) | static_cast<quint8>(opcode)));
    const quint8 maskBit = masked ? 0x80 : 0;
    const auto length = static_cast<quint64>(payload.size());
    if (length < 126) {
        frame.append(static_cast<char>(maskBit | length));
    } else if (length <= 0xFFFF) {
        frame.append(static_cast<char>(maskBit | 126));
        frame.append(static_cast<char>(length >> 8));
        frame.append(static_cast<char>(length & 0xFF));
    } else {
        frame.append(static_cast<char>(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame.append(static_cast<char>((length >> shift) & 0xFF));
        }
    }
    if (masked) {
        frame.append(QByteArray(4, '\0')); // a zero key leaves the payload as it is
    }
    frame.append(payload);
    return frame;
}

} // namespace corvel::test
