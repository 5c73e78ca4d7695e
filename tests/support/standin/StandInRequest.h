#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <optional>

namespace corvel::standin {

// One request as the stand-in received it, kept for assertions.
struct StandInRequest {
    QByteArray method;
    // The path as sent, percent escapes kept ("/v1/devices/a%2Fb").
    QString path;
    // The query as sent, without "?" (empty when there was none).
    QString query;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The request log keeps only the start of a longer body, so that uploads of many megabytes do not
    // pile up in memory over a test run; routes see the whole body.
    static constexpr qsizetype kKeptBodyBytes = 256 * 1024;
    // In the log: the first kKeptBodyBytes of the body (all of a shorter one).
    QByteArray body;
    // The size of the whole body as received.
    qsizetype bodySize = 0;
    // The body parsed as JSON, when it is JSON (in the log: and was kept whole).
    std::optional<QJsonValue> json;

    // Case-insensitive; none when the request had no such header.
    std::optional<QByteArray> header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const { return header(name).has_value(); }
    QJsonObject jsonObject() const { return json ? json->toObject() : QJsonObject(); }
    QUrlQuery queryItems() const { return QUrlQuery(query); }
    // The bearer token of "Authorization: Bearer <token>", when present.
    std::optional<QString> bearerToken() const;
};

} // namespace corvel::standin
