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
    // TLS settings for wss; the system's defaults (peer verification on) when absent.
    std::optional<QSslConfiguration> tls;
};

} // namespace corvel
