#pragma once

#include "platform/websocket/WebSocketMessage.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace corvel {

// What the reader hands to the connection, one item at a time.
struct WebSocketIncoming {
    struct Ping {
        QByteArray payload;
        friend bool operator==(const Ping&, const Ping&) = default;
    };
    struct Pong {
        QByteArray payload;
        friend bool operator==(const Pong&, const Pong&) = default;
    };
    struct Close {
        std::optional<quint16> code; // absent when the frame carried no status
        QString reason;
        friend bool operator==(const Close&, const Close&) = default;
    };

    std::variant<WebSocketMessage, Ping, Pong, Close> item;

    friend bool operator==(const WebSocketIncoming&, const WebSocketIncoming&) = default;
};

} // namespace corvel
