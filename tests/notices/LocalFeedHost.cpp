/*
 * Serves one prepared answer over TLS on a loopback port, or accepts connections and leaves them
 * unanswered. The mode decides which of two servers listens, the plain one for silent and the TLS
 * one otherwise, and url() takes its port from that same server. An accepted TLS socket goes to
 * serve(), which gathers the request until its headers are complete, and then to answer().
 * Everything happens in slots, so the owner's event loop must turn.
 */
#include "LocalFeedHost.h"

#include "support/LoopbackCertificate.h"

namespace corvel::test {

LocalFeedHost::LocalFeedHost(Mode mode, QByteArray body)
    : mode_(mode)
    , body_(std::move(body)) {
    if (mode_ == Mode::silent) {
        connect(&plain_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = plain_.nextPendingConnection()) {
                ++connections_;
                sockets_.append(socket);
            }
        });
        plain_.listen(QHostAddress::LocalHost);
        return;
    }
    tls_.setSslConfiguration(loopbackServerTls());
    connect(&tls_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = tls_.nextPendingConnection()) {
            ++connections_;
            sockets_.append(socket);
            serve(socket);
        }
    });
    tls_.listen(QHostAddress::LocalHost);
}

LocalFeedHost::~LocalFeedHost() {
    // A QPointer is null once its socket is deleted. The others are disconnected from the host
    // first, because abort() emits disconnected and would call back into an object being
    // destroyed.
    for (const QPointer<QTcpSocket>& socket : std::as_const(sockets_)) {
        if (socket) {
            socket->disconnect(this);
            socket->abort();
        }
    }
}

QSslCertificate LocalFeedHost::certificate() {
    return loopbackCertificate();
}

QUrl LocalFeedHost::url(const QString& scheme) const {
    const quint16 port = mode_ == Mode::silent ? plain_.serverPort() : tls_.serverPort();
    return QUrl(scheme + QStringLiteral("://127.0.0.1:") + QString::number(port) +
                QStringLiteral("/feed.json"));
}

void LocalFeedHost::serve(QTcpSocket* socket) {
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
        // Taken before the new bytes are added, so just the read that completes the headers
        // answers. If the blank line arrives split as "\r\n\r" and "\n", the second read does it,
        // and later bytes do not answer again.
        const bool complete = request->contains("\r\n\r\n");
        request->append(socket->readAll());
        if (!complete && request->contains("\r\n\r\n")) {
            ++requests_;
            answer(socket);
        }
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        // In this mode the host never closes by itself, so a disconnect is the client's doing. In
        // answer mode the host closes too, so nothing is counted.
        if (mode_ == Mode::endlessBody) {
            ++closedByClient_;
        }
    });
}

void LocalFeedHost::answer(QTcpSocket* socket) {
    if (mode_ == Mode::endlessBody) {
        // No length: the body runs until the connection closes, which this host never does.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
        socket->write(body_);
        return;
    }
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n");
    socket->write(body_);
    socket->flush();
    // Closes after the pending bytes are written, so the body is not cut short.
    socket->disconnectFromHost();
}

} // namespace corvel::test
