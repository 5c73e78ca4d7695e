/*
 * Cuts a server's byte stream into whole frames. Bytes are appended to one buffer, and each call
 * to next() decodes the header at a read offset, then moves that offset past the frame it returns.
 * While a frame is incomplete the offset stays put, so the same header is decoded again once more
 * bytes have arrived. The first fault empties the buffer and turns later calls into no-ops.
 */
#include "platform/websocket/WebSocketFrameParser.h"

namespace corvel {

namespace {

// The enumeration has a fixed underlying type, so casting a reserved value such as 0x3 is well
// defined; it matches no case and is reported as unknown.
bool isKnownOpcode(quint8 value) {
    switch (static_cast<WebSocketOpcode>(value)) {
    case WebSocketOpcode::Continuation:
    case WebSocketOpcode::Text:
    case WebSocketOpcode::Binary:
    case WebSocketOpcode::Close:
    case WebSocketOpcode::Ping:
    case WebSocketOpcode::Pong:
        return true;
    }
    return false;
}

quint64 readBigEndian(const uchar* bytes, int count) {
    quint64 value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

constexpr qint64 maxControlPayload = 125;

} // namespace

WebSocketFrameParser::WebSocketFrameParser(qint64 maxFramePayload)
    : maxFramePayload_(maxFramePayload) {}

void WebSocketFrameParser::append(QByteArrayView bytes) {
    if (fault_) {
        return;
    }
    compact();
    buffer_.append(bytes);
}

std::optional<WebSocketFrame> WebSocketFrameParser::next() {
    if (fault_) {
        return std::nullopt;
    }
    // Everything before the offset has been handed out already, so only the rest counts as
    // available.
    const qsizetype available = buffer_.size() - offset_;
    if (available < 2) {
        return std::nullopt;
    }
    const auto* head = reinterpret_cast<const uchar*>(buffer_.constData() + offset_);
    const bool final = (head[0] & 0x80) != 0;
    if ((head[0] & 0x70) != 0) {
        return fail(WebSocketStreamFault::ProtocolViolation); // no extension was negotiated
    }
    const quint8 opcodeValue = head[0] & 0x0F;
    if (!isKnownOpcode(opcodeValue)) {
        return fail(WebSocketStreamFault::ProtocolViolation);
    }
    const auto opcode = static_cast<WebSocketOpcode>(opcodeValue);
    if ((head[1] & 0x80) != 0) {
        return fail(WebSocketStreamFault::ProtocolViolation); // servers never mask
    }
    const quint8 shortLength = head[1] & 0x7F;
    int headerSize = 2;
    if (shortLength == 126) {
        headerSize = 4;
    } else if (shortLength == 127) {
        headerSize = 10;
    }
    // The markers 126 and 127 also exceed 125, so a control frame with an extended length is
    // refused here, before its length bytes have arrived.
    if (isControlOpcode(opcode) && (!final || shortLength > maxControlPayload)) {
        return fail(WebSocketStreamFault::ProtocolViolation);
    }
    if (available < headerSize) {
        return std::nullopt;
    }
    quint64 length = shortLength;
    if (shortLength == 126) {
        length = readBigEndian(head + 2, 2);
    } else if (shortLength == 127) {
        length = readBigEndian(head + 2, 8);
        // The protocol requires the top bit of a 64-bit length to be zero.
        if ((length >> 63) != 0) {
            return fail(WebSocketStreamFault::ProtocolViolation);
        }
    }
    // The limit is applied as soon as the length is known, so an oversized frame fails without its
    // payload being buffered. It also has to precede the narrowing to qsizetype below.
    if (length > static_cast<quint64>(maxFramePayload_)) {
        return fail(WebSocketStreamFault::TooLarge);
    }
    const auto payloadSize = static_cast<qsizetype>(length);
    if (available - headerSize < payloadSize) {
        return std::nullopt;
    }
    // The payload is its own byte array, so a returned frame outlives later changes to the buffer.
    WebSocketFrame frame{opcode, final, buffer_.mid(offset_ + headerSize, payloadSize)};
    offset_ += headerSize + payloadSize;
    return frame;
}

std::optional<WebSocketFrame> WebSocketFrameParser::fail(WebSocketStreamFault fault) {
    fault_ = fault;
    buffer_.clear();
    offset_ = 0;
    return std::nullopt;
}

void WebSocketFrameParser::compact() {
    // Consumed bytes are dropped in bulk so a long stream of small frames
    // does not move the buffer once per frame.
    if (offset_ > 0 && (offset_ == buffer_.size() || offset_ >= 64 * 1024)) {
        buffer_.remove(0, offset_);
        offset_ = 0;
    }
}

} // namespace corvel
