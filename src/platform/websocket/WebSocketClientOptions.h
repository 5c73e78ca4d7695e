#pragma once

#include <QSslConfiguration>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace corvel {

struct WebSocketClientOptions {
    qint64 maxFramePayload = 16 * 1024 * 1024;
    qint64 maxMessageSize = 16 * 1024 * 1024;
    qint64 maxResponseHead = 16 * 1024;
    // How long a sent close frame waits for the peer's answer before the TCP
    // connection is dropped; it bounds teardown only, never a caller's wait.
    std::chrono::milliseconds closeTimeout{5000};
    // After a binary message, small data from the peer waits in the system until the next binary
    // message goes out, or this long after the last one: a peer that answers every frame then costs
    // one turn of the event loop per frame, not two. Zero reads everything at once. Data of at least
    // `heldReadBytes`, the end of the connection and errors are read at once all the same; any other
    // send (a text, a ping, a close) reads what waits and ends the holding.
    std::chrono::milliseconds answerHold{0};
    static constexpr int heldReadBytes = 16 * 1024;
    // TLS settings for wss; the system's defaults (peer verification on) when absent.
    std::optional<QSslConfiguration> tls;
};

} // namespace corvel
