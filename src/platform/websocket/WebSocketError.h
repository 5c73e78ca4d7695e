#pragma once

#include "platform/websocket/HttpResponseHead.h"
#include "platform/websocket/WebSocketErrorKind.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace corvel {

// The failure of a WebSocket operation.
class WebSocketError : public std::runtime_error {
public:
    WebSocketError(WebSocketErrorKind kind, const QString& detail,
                   std::optional<quint16> closeCode = std::nullopt,
                   std::optional<HttpResponseHead> response = std::nullopt);

    WebSocketErrorKind kind() const noexcept { return kind_; }
    // The connection's close code when the failure is a close.
    std::optional<quint16> closeCode() const noexcept { return closeCode_; }
    // Status and headers of a refused upgrade.
    const std::optional<HttpResponseHead>& response() const noexcept { return response_; }

private:
    WebSocketErrorKind kind_;
    std::optional<quint16> closeCode_;
    std::optional<HttpResponseHead> response_;
};

} // namespace corvel
