#pragma once

#include "platform/websocket/WebSocketFrame.h"
#include "platform/websocket/WebSocketStreamFault.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace corvel {

// Incremental decoder of the frames a server sends. Bytes may arrive in any
// split; frames come out whole. Checks what RFC 6455 section 5 demands of a
// single frame: no reserved bits or opcodes, server frames unmasked, control
// frames short and unfragmented, lengths in range. Once a fault is found the
// parser stays broken and yields nothing more.
class WebSocketFrameParser {
public:
    explicit WebSocketFrameParser(qint64 maxFramePayload);

    void append(QByteArrayView bytes);

    // The next complete frame, or nothing when more bytes are needed or the
    // stream is broken (see fault()).
    std::optional<WebSocketFrame> next();

    std::optional<WebSocketStreamFault> fault() const noexcept { return fault_; }

private:
    std::optional<WebSocketFrame> fail(WebSocketStreamFault fault);
    void compact();

    qint64 maxFramePayload_;
    QByteArray buffer_;
    qsizetype offset_ = 0;
    std::optional<WebSocketStreamFault> fault_;
};

} // namespace corvel
