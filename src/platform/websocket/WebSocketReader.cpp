/*
 * Assembles the parser's frames into whole messages and passes pings, pongs and closes on as they
 * come. Data frames collect in partial_, which holds a value exactly while a fragmented message is
 * unfinished; control frames leave it untouched, so they may arrive between fragments. Faults come
 * from two levels, the parser for single frames and this class for sequence, message size and
 * content, and fault() reports either. Once one is set, next() yields nothing more.
 */
#include "platform/websocket/WebSocketReader.h"

#include "platform/websocket/WebSocketCloseStatus.h"

#include <QStringDecoder>

namespace corvel {

namespace {

// The flag keeps a leading byte order mark as a character of the text instead of dropping it.
std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

WebSocketReader::WebSocketReader(qint64 maxFramePayload, qint64 maxMessageSize)
    : parser_(maxFramePayload)
    , maxMessageSize_(maxMessageSize) {}

void WebSocketReader::append(QByteArrayView bytes) {
    parser_.append(bytes);
}

std::optional<WebSocketStreamFault> WebSocketReader::fault() const noexcept {
    return fault_ ? fault_ : parser_.fault();
}

std::optional<WebSocketIncoming> WebSocketReader::next() {
    while (!fault_) {
        std::optional<WebSocketFrame> frame = parser_.next();
        if (!frame) {
            return std::nullopt;
        }
        switch (frame->opcode) {
        case WebSocketOpcode::Ping:
            return WebSocketIncoming{WebSocketIncoming::Ping{std::move(frame->payload)}};
        case WebSocketOpcode::Pong:
            return WebSocketIncoming{WebSocketIncoming::Pong{std::move(frame->payload)}};
        case WebSocketOpcode::Close:
            return takeClose(frame->payload);
        case WebSocketOpcode::Continuation:
        case WebSocketOpcode::Text:
        case WebSocketOpcode::Binary:
            // An empty result has two meanings: a fault ends the call, while a stored fragment
            // lets the loop go on to the next frame, which may already be buffered.
            if (auto message = takeData(std::move(*frame)); message || fault_) {
                return message;
            }
            break;
        }
    }
    return std::nullopt;
}

std::optional<WebSocketIncoming> WebSocketReader::takeData(WebSocketFrame frame) {
    if (frame.opcode == WebSocketOpcode::Continuation) {
        if (!partial_) {
            return fail(WebSocketStreamFault::ProtocolViolation); // nothing to continue
        }
    } else {
        if (partial_) {
            return fail(WebSocketStreamFault::ProtocolViolation); // previous message unfinished
        }
        const auto kind = frame.opcode == WebSocketOpcode::Text ? WebSocketMessage::Kind::Text
                                                                : WebSocketMessage::Kind::Binary;
        partial_ = WebSocketMessage{kind, {}};
    }
    // Counts the whole message, not the frame, and does so before appending. With a limit of 10,
    // fragments of 6 and 5 bytes fail at the second, though each would fit alone.
    if (partial_->payload.size() + frame.payload.size() > maxMessageSize_) {
        return fail(WebSocketStreamFault::TooLarge);
    }
    partial_->payload.append(frame.payload);
    if (!frame.final) {
        return std::nullopt;
    }
    // The message is moved out and partial_ reset first, so the next data frame can start a new
    // message.
    WebSocketMessage message = std::move(*partial_);
    partial_.reset();
    // Text is checked only once complete, because a fragment may end in the middle of a multi-byte
    // character. The decoded string is discarded; the message keeps its bytes.
    if (message.kind == WebSocketMessage::Kind::Text && !decodeUtf8(message.payload)) {
        return fail(WebSocketStreamFault::InvalidText);
    }
    return WebSocketIncoming{std::move(message)};
}

std::optional<WebSocketIncoming> WebSocketReader::takeClose(const QByteArray& payload) {
    if (payload.isEmpty()) {
        return WebSocketIncoming{WebSocketIncoming::Close{}};
    }
    // A close payload is either empty or starts with a two-byte code, so a single byte cannot be
    // valid.
    if (payload.size() == 1) {
        return fail(WebSocketStreamFault::ProtocolViolation);
    }
    // The casts to uchar prevent sign extension where char is signed; 0x03 0xE8 gives 1000.
    const auto code =
        static_cast<quint16>((static_cast<uchar>(payload[0]) << 8) | static_cast<uchar>(payload[1]));
    // Codes reserved for local use, such as 1005, are refused when they arrive in a frame.
    if (!WebSocketCloseStatus::isSendable(code)) {
        return fail(WebSocketStreamFault::ProtocolViolation);
    }
    std::optional<QString> reason = decodeUtf8(payload.mid(2));
    if (!reason) {
        return fail(WebSocketStreamFault::InvalidText);
    }
    return WebSocketIncoming{WebSocketIncoming::Close{code, std::move(*reason)}};
}

// Drops the unfinished message, and the empty return value lets callers report the fault and leave
// in one statement.
std::optional<WebSocketIncoming> WebSocketReader::fail(WebSocketStreamFault fault) {
    fault_ = fault;
    partial_.reset();
    return std::nullopt;
}

} // namespace corvel
