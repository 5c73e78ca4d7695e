#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

namespace corvel::standin {

// Writes one answer straight onto the connection, so that a route can send anything a real
// service (or a broken one) might: any status, odd headers, a body cut short, a dropped
// connection, or a chunked body written piece by piece over time.
//
// A responder is a cheap handle: copies write to the same connection, and a route may keep one
// to answer later (from a timer). Writing after the peer went away does nothing.
class StandInResponder {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    explicit StandInResponder(QTcpSocket* socket);

    bool isConnected() const;
    QTcpSocket* socket() const { return socket_.data(); }

    // A complete answer with Content-Length.
    void respond(int status, const QByteArray& body, const Headers& headers = {},
                 const QByteArray& contentType = "application/json");
    void respondJson(int status, const QJsonValue& json, const Headers& headers = {});
    // The service's error envelope: {"error": {"code", "message", "retryable", ...extra}}.
    void respondError(int status, const QString& code, const QString& message, bool retryable = false,
                      const QJsonObject& extra = {});
    // An answer whose Content-Length promises `body` but only the first `sentBytes` arrive before
    // the connection closes.
    void respondTruncated(int status, const QByteArray& body, qsizetype sentBytes,
                          const QByteArray& contentType = "application/json");

    // A chunked answer: the head now, then `writeChunk` for each piece, then `endChunked`.
    void startChunked(int status, const Headers& headers, const QByteArray& contentType);
    void writeChunk(const QByteArray& bytes);
    void endChunked();

    void writeRaw(const QByteArray& bytes);
    // Drops the connection without a further byte.
    void close();

    static QByteArray reasonPhrase(int status);
    // The error envelope `respondError` sends, for answers written some other way.
    static QJsonObject errorEnvelope(const QString& code, const QString& message, bool retryable,
                                     const QJsonObject& extra);

private:
    void writeHead(int status, const Headers& headers);

    QPointer<QTcpSocket> socket_;
};

} // namespace corvel::standin
