/*
 * Reads PUT requests with a plain Content-Length itself, into reused buffers, and hands other
 * connections on as pending connections of this server. On readyRead, readFrom() lets inspect()
 * peek at the head, takes a buffer from bufferFor(), collects the body with fill() over as many
 * signals as it needs, and passes the finished request to take_. Between signals incoming_ keeps
 * each connection's progress, while spare_ keeps one buffer from an ended connection. A connection
 * handed over is not read here again.
 */
#include "standin/StandInBodyGate.h"

#include "standin/StandInRequest.h"
#include "standin/StandInRequestBody.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <utility>

namespace corvel::standin {

namespace {

// A head longer than this is left to QHttpServer, which refuses it as it always did.
constexpr qint64 kHeadCap = 64 * 1024;

} // namespace

StandInBodyGate::StandInBodyGate(Take take, QObject* parent)
    : QTcpServer(parent)
    , take_(std::move(take)) {}

void StandInBodyGate::incomingConnection(qintptr handle) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        socket->deleteLater();
        return;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { release(socket); });
    // Deletion waits for the event loop, so readFrom() can still query the socket after a route
    // has closed it.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

StandInBodyGate::Next StandInBodyGate::inspect(QTcpSocket* socket, qsizetype& headBytes,
                                               qint64& bodyBytes) const {
    // Peeking leaves the bytes in the socket, so a connection handed over still carries its whole
    // request.
    const QByteArray start = socket->peek(kHeadCap);
    const qsizetype end = start.indexOf("\r\n\r\n");
    if (end < 0) {
        // "PU" may still grow into "PUT " and waits for more bytes, while "GE" is passed on at
        // once.
        return start.size() >= kHeadCap || (!start.isEmpty() && !QByteArray("PUT ").startsWith(start.left(4)))
                   ? Next::theirs
                   : Next::incomplete;
    }
    const QList<QByteArray> lines = start.left(end).split('\n');
    if (!lines.value(0).startsWith("PUT ")) {
        return Next::theirs;
    }
    std::optional<qint64> length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool valid = false;
            const qint64 parsed = value.toLongLong(&valid);
            // A repeated Content-Length is passed on just like a negative or unreadable one.
            if (!valid || parsed < 0 || length) {
                return Next::theirs;
            }
            length = parsed;
        } else if (name == "transfer-encoding" || name == "expect" || name == "upgrade") {
            return Next::theirs;
        }
    }
    if (!length) {
        return Next::theirs;
    }
    // The 4 is the blank line's "\r\n\r\n": with end at 100, the head takes 104 bytes and the body
    // starts right after it.
    headBytes = end + 4;
    bodyBytes = *length;
    return Next::ours;
}

namespace {

// The method, target and headers of a request head, its blank line included.
StandInRequest requestFrom(const QByteArray& head) {
    StandInRequest request;
    const QList<QByteArray> lines = head.left(head.size() - 4).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    // The target is only a path, so a scheme and host are put in front to let QUrl split it:
    // "/a?x=1" gives path "/a" and query "x=1", with percent escapes kept.
    const QUrl url = QUrl::fromEncoded("http://stand-in" + requestLine.value(1));
    request.path = url.path(QUrl::FullyEncoded);
    request.query = url.query(QUrl::FullyEncoded);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            request.headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
        }
    }
    return request;
}

} // namespace

// Returns true once the body is complete, at once for a length of 0. Otherwise filled marks where
// the next call continues.
bool StandInBodyGate::fill(QTcpSocket& socket, Incoming& incoming) {
    const qint64 size = incoming.body.size();
    while (incoming.filled < size && socket.bytesAvailable() > 0) {
        const qint64 n = socket.read(incoming.body.data() + incoming.filled, size - incoming.filled);
        if (n <= 0) {
            break;
        }
        incoming.filled += n;
    }
    return incoming.filled == size;
}

void StandInBodyGate::readFrom(QTcpSocket* socket) {
    // Loops because the next request may already be buffered, and no further readyRead need come
    // for it.
    for (;;) {
        Incoming& incoming = incoming_[socket];
        if (!incoming.reading) {
            qsizetype headBytes = 0;
            qint64 bodyBytes = 0;
            const Next next =
                socket->bytesAvailable() > 0 ? inspect(socket, headBytes, bodyBytes) : Next::incomplete;
            if (next == Next::incomplete) {
                return;
            }
            if (next == Next::theirs) {
                // This erases the entry that incoming refers to, so nothing may touch it
                // afterwards.
                handOver(socket);
                return;
            }
            incoming.head = socket->read(headBytes);
            incoming.body = bufferFor(incoming, bodyBytes);
            incoming.filled = 0;
            incoming.reading = true;
        }
        if (!fill(*socket, incoming)) {
            return;
        }
        // Reset before take_ runs, since the entry may be gone when it returns.
        incoming.reading = false;
        StandInRequest request = requestFrom(incoming.head);
        setRequestBody(request, incoming.body);
        // The route may close the connection, and with it end this connection's entry.
        take_(request, socket);
        if (socket->state() != QAbstractSocket::ConnectedState || !incoming_.contains(socket)) {
            return;
        }
    }
}

QByteArray StandInBodyGate::bufferFor(Incoming& incoming, qint64 size) {
    // Moving the buffer out leaves this function as its holder, so isDetached() is false only if
    // someone else shares it or there is none.
    QByteArray buffer = std::exchange(incoming.body, QByteArray());
    // The connection's own buffer, unless a route kept a share of it (that one is left to the
    // route) or it is too small; then the one an ended connection left.
    if ((!buffer.isDetached() || buffer.capacity() < size) && spare_.isDetached() &&
        spare_.capacity() >= size) {
        // Taking the spare empties spare_, so two connections never write into the same buffer.
        // For a body of 4000 bytes, an own buffer of 1000 gives way to a spare of 5000.
        buffer = std::exchange(spare_, QByteArray());
    }
    if (buffer.isDetached() && buffer.capacity() >= size) {
        buffer.resize(static_cast<qsizetype>(size));
    } else {
        // Exactly the body: a resize from nothing would reserve room to grow, twice the body.
        buffer = QByteArray(static_cast<qsizetype>(size), Qt::Uninitialized);
    }
    return buffer;
}

void StandInBodyGate::release(QTcpSocket* socket) {
    const auto it = incoming_.find(socket);
    if (it == incoming_.end()) {
        return;
    }
    QByteArray body = std::move(it->body);
    incoming_.erase(it);
    // The larger unshared buffer is kept; a smaller one is freed with the local variable.
    if (body.isDetached() && (!spare_.isDetached() || body.capacity() > spare_.capacity())) {
        spare_ = std::move(body);
    }
}

// QHttpServer takes the connection from here on, with what it already carries.
void StandInBodyGate::handOver(QTcpSocket* socket) {
    release(socket);
    // Cuts the readyRead and disconnected lambdas, so this gate no longer consumes bytes meant for
    // the new owner.
    disconnect(socket, nullptr, this, nullptr);
    // This connection has the socket itself as receiver, so the call above does not cover it; left
    // in place, it would delete a socket that now belongs to someone else.
    disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Queued before the signal, because a newConnection handler fetches the socket with
    // nextPendingConnection().
    addPendingConnection(socket);
    Q_EMIT newConnection();
    // The bytes already buffered would otherwise wait for the next ones to arrive.
    QMetaObject::invokeMethod(socket, &QTcpSocket::readyRead, Qt::QueuedConnection);
}

} // namespace corvel::standin
