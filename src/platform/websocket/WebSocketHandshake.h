#pragma once

#include "platform/websocket/HttpResponseHead.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace corvel {

// The client's side of the opening handshake (RFC 6455 section 4.1).
class WebSocketHandshake {
public:
    WebSocketHandshake(QUrl url, QStringList protocols, QByteArray key);

    // A new base64 key of 16 random bytes.
    static QByteArray randomKey();
    static QByteArray acceptFor(const QByteArray& key);

    // A subprotocol is sent as one comma-separated header value, so a value
    // holding a comma, a space or a control character would change the
    // request; such a list is refused before anything is sent.
    static bool isValidProtocol(const QString& protocol);

    QByteArray request() const;

    // Why a 101 response does not complete this handshake, or nothing when it
    // does. Callers deal with other statuses themselves.
    std::optional<QString> problemWith(const HttpResponseHead& response) const;

private:
    QUrl url_;
    QStringList protocols_;
    QByteArray key_;
};

} // namespace corvel
