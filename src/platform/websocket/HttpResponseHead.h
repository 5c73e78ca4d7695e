#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <optional>

namespace corvel {

// Status line and header fields of an HTTP/1.1 response, as received.
struct HttpResponseHead {
    int statusCode = 0;
    QByteArray reasonPhrase;
    QList<QPair<QByteArray, QByteArray>> headers; // names as sent, values trimmed

    // The first field of that name (case-insensitive), or nothing.
    std::optional<QByteArray> header(QByteArrayView name) const;

    // Parses a head without its terminating blank line; nothing when malformed.
    static std::optional<HttpResponseHead> parse(QByteArrayView head);
};

} // namespace corvel
