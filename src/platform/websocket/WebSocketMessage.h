#pragma once

#include <QByteArray>

namespace corvel {

// One whole data message. Text payloads are valid UTF-8.
struct WebSocketMessage {
    enum class Kind : quint8 { Text, Binary };

    Kind kind = Kind::Binary;
    QByteArray payload;

    friend bool operator==(const WebSocketMessage&, const WebSocketMessage&) = default;
};

} // namespace corvel
