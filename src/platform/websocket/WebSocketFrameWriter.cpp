/*
 * Builds the bytes of a client frame: flags and opcode, the shortest length form that fits, the
 * mask key, then the masked payload. The caller supplies the key, so equal inputs give equal
 * bytes; randomMask() provides one for real traffic.
 */
#include "platform/websocket/WebSocketFrameWriter.h"

#include <QRandomGenerator>

namespace corvel {

QByteArray WebSocketFrameWriter::encode(WebSocketOpcode opcode, QByteArrayView payload, const MaskKey& mask,
                                        bool final) {
    const auto length = static_cast<quint64>(payload.size());
    QByteArray frame;
    // 14 is the largest header: 2 fixed bytes, 8 of extended length and 4 of mask.
    frame.reserve(payload.size() + 14);
    frame.append(static_cast<char>((final ? 0x80 : 0x00) | static_cast<quint8>(opcode)));
    // A payload of 300 bytes (0x012C) takes the middle form: 0xFE, 0x01, 0x2C. The 0x80 in the
    // length byte is the mask flag.
    if (length < 126) {
        frame.append(static_cast<char>(0x80 | length));
    } else if (length <= 0xFFFF) {
        frame.append(static_cast<char>(0x80 | 126));
        frame.append(static_cast<char>(length >> 8));
        frame.append(static_cast<char>(length & 0xFF));
    } else {
        frame.append(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame.append(static_cast<char>((length >> shift) & 0xFF));
        }
    }
    for (quint8 byte : mask) {
        frame.append(static_cast<char>(byte));
    }
    const qsizetype start = frame.size();
    frame.resize(start + payload.size());
    char* out = frame.data() + start;
    const char* in = payload.data();
    for (qsizetype i = 0; i < payload.size(); ++i) {
        // The key repeats every four bytes, so payload byte 5 is combined with mask byte 1.
        out[i] = static_cast<char>(in[i] ^ static_cast<char>(mask[static_cast<size_t>(i & 3)]));
    }
    return frame;
}

// The code goes first in network order: 1000 becomes 0x03 0xE8. With these two bytes, a reason may
// have at most 123 bytes to stay within the 125 allowed in a control frame.
QByteArray WebSocketFrameWriter::closePayload(quint16 code, QByteArrayView reason) {
    QByteArray payload;
    payload.append(static_cast<char>(code >> 8));
    payload.append(static_cast<char>(code & 0xFF));
    payload.append(reason);
    return payload;
}

WebSocketFrameWriter::MaskKey WebSocketFrameWriter::randomMask() {
    const quint32 value = QRandomGenerator::system()->generate();
    return {static_cast<quint8>(value >> 24), static_cast<quint8>(value >> 16),
            static_cast<quint8>(value >> 8), static_cast<quint8>(value)};
}

} // namespace corvel
