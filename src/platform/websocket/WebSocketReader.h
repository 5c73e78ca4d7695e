#pragma once

#include "platform/websocket/WebSocketFrameParser.h"
#include "platform/websocket/WebSocketIncoming.h"

#include <optional>

namespace corvel {

// Turns the server's byte stream into messages and control frames: joins
// continuation frames, bounds the size of a whole message, validates UTF-8
// of text messages and close reasons, and checks close codes.
class WebSocketReader {
public:
    WebSocketReader(qint64 maxFramePayload, qint64 maxMessageSize);

    void append(QByteArrayView bytes);

    // The next item, or nothing when more bytes are needed or the stream is
    // broken (see fault()).
    std::optional<WebSocketIncoming> next();

    std::optional<WebSocketStreamFault> fault() const noexcept;

private:
    std::optional<WebSocketIncoming> fail(WebSocketStreamFault fault);
    std::optional<WebSocketIncoming> takeData(WebSocketFrame frame);
    std::optional<WebSocketIncoming> takeClose(const QByteArray& payload);

    WebSocketFrameParser parser_;
    qint64 maxMessageSize_;
    std::optional<WebSocketMessage> partial_;
    std::optional<WebSocketStreamFault> fault_;
};

} // namespace corvel
