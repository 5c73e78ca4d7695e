/*
 * Formats HTTP/1.1 answers by hand and writes them to the socket. Whole answers go through
 * respond, which completes the headers; truncated and chunked ones call writeHead directly because
 * their framing differs. Everything ends in writeRaw, the one place that writes and that checks
 * the connection. A chunked answer needs startChunked first, then its pieces, then endChunked.
 */
#include "standin/StandInResponder.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corvel::standin {

StandInResponder::StandInResponder(QTcpSocket* socket)
    : socket_(socket) {}

bool StandInResponder::isConnected() const {
    // The QPointer turns null once the socket is deleted, so a responder kept for a timer can
    // still ask.
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

QByteArray StandInResponder::reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    default:
        // A status outside the list, such as 299, still gets a phrase, so the status line keeps
        // its usual shape.
        return "Status";
    }
}

void StandInResponder::writeHead(int status, const Headers& headers) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) {
        head += name + ": " + value + "\r\n";
    }
    head += "\r\n";
    writeRaw(head);
}

void StandInResponder::respond(int status, const QByteArray& body, const Headers& headers,
                               const QByteArray& contentType) {
    Headers all = headers;
    bool hasLength = false;
    bool hasType = false;
    // Headers given by the caller win, whatever their case, so a route can send a Content-Length
    // that does not match the body.
    for (const auto& [name, value] : headers) {
        hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        hasType = hasType || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    if (!hasType && !body.isEmpty() && !contentType.isEmpty()) {
        all.append(qMakePair(QByteArray("Content-Type"), contentType));
    }
    if (!hasLength) {
        all.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(body.size())));
    }
    writeHead(status, all);
    writeRaw(body);
}

void StandInResponder::respondJson(int status, const QJsonValue& json, const Headers& headers) {
    // Anything but an array is sent as an object, so a null, number or string goes out as "{}".
    const QByteArray body = json.isArray() ? QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact)
                                           : QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
    respond(status, body, headers);
}

QJsonObject StandInResponder::errorEnvelope(const QString& code, const QString& message, bool retryable,
                                            const QJsonObject& extra) {
    // Starting from the extras means that code, message and retryable replace extras of the same
    // name.
    QJsonObject payload = extra;
    payload.insert(QStringLiteral("code"), code);
    payload.insert(QStringLiteral("message"), message);
    payload.insert(QStringLiteral("retryable"), retryable);
    return QJsonObject{{QStringLiteral("error"), payload}};
}

void StandInResponder::respondError(int status, const QString& code, const QString& message, bool retryable,
                                    const QJsonObject& extra) {
    respondJson(status, errorEnvelope(code, message, retryable, extra));
}

void StandInResponder::respondTruncated(int status, const QByteArray& body, qsizetype sentBytes,
                                        const QByteArray& contentType) {
    // The length names the full body: 100 bytes with sentBytes 40 promises 100 and delivers 40, so
    // the client sees the answer break off.
    writeHead(status, {{"Content-Type", contentType}, {"Content-Length", QByteArray::number(body.size())}});
    writeRaw(body.left(sentBytes));
    if (socket_) {
        socket_->flush();
    }
    close();
}

void StandInResponder::startChunked(int status, const Headers& headers, const QByteArray& contentType) {
    Headers all = headers;
    all.append(qMakePair(QByteArray("Content-Type"), contentType));
    all.append(qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked")));
    all.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache")));
    // No Content-Length is added, since the chunk sizes mark where the body ends.
    writeHead(status, all);
}

void StandInResponder::writeChunk(const QByteArray& bytes) {
    // An empty piece would be written with size 0, which is the mark that ends a chunked body, so
    // it is skipped.
    if (bytes.isEmpty()) {
        return;
    }
    // Chunk sizes are hexadecimal: 26 bytes are announced as "1a".
    writeRaw(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
}

void StandInResponder::endChunked() {
    writeRaw("0\r\n\r\n");
}

void StandInResponder::writeRaw(const QByteArray& bytes) {
    if (isConnected()) {
        socket_->write(bytes);
        // Flushing hands each piece to the system at once, so that pieces written over time also
        // leave over time.
        socket_->flush();
    }
}

void StandInResponder::close() {
    if (QTcpSocket* socket = socket_.get()) {
        // disconnectFromHost lets data already written go out before the socket closes, which the
        // truncated answer relies on.
        socket->disconnectFromHost();
    }
}

} // namespace corvel::standin
