#include "LocalFeedHost.h"

#include <QSslConfiguration>
#include <QSslKey>

namespace corvel::test {
namespace {

// A self-signed certificate for 127.0.0.1 and localhost, valid until 2126, made for these tests only.
constexpr char kCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBmzCCAUGgAwIBAgIUUKwP2sPUZj/K1NM8xHNAjqA5utEwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJbG9jYWxob3N0MCAXDTI2MTIxNjExNDM0MFoYDzIxMjYxMTIy
MTE0MzQwWjAUMRIwEAYDVQQDDAlsb2NhbGhvc3QwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAScha9UmapPUsYYoUGWcxzfoJdiyfx326zlzcRvpwxWu7//gDAAOymB
bkcOTtiKIF9Hd5+KtP2aF3kWyQj9462Io28wbTAdBgNVHQ4EFgQUWVVpNbERRb18
21tjJLuMiZCBq8AwHwYDVR0jBBgwFoAUWVVpNbERRb1821tjJLuMiZCBq8AwDwYD
VR0TAQH/BAUwAwEB/zAaBgNVHREEEzARhwR/AAABgglsb2NhbGhvc3QwCgYIKoZI
zj0EAwIDSAAwRQIgNRRe5EBLTA19wWI84mXb4zYRYMcdSx6d6hJMKvhGDq0CIQCx
eP6hneHd18U9aEi655QAR1TLQwyLb5pQOtkJ/awu0w==
-----END CERTIFICATE-----
)";

constexpr char kPrivateKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQghUOzSGVOpI+AGd8x
KwZMIk4PjS23+7HUXRrddaq5/JChRANCAAScha9UmapPUsYYoUGWcxzfoJdiyfx3
26zlzcRvpwxWu7//gDAAOymBbkcOTtiKIF9Hd5+KtP2aF3kWyQj9462I
-----END PRIVATE KEY-----
)";

} // namespace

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
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate());
    configuration.setPrivateKey(QSslKey(QByteArray(kPrivateKey), QSsl::Ec));
    tls_.setSslConfiguration(configuration);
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
    for (const QPointer<QTcpSocket>& socket : std::as_const(sockets_)) {
        if (socket) {
            socket->disconnect(this);
            socket->abort();
        }
    }
}

QSslCertificate LocalFeedHost::certificate() {
    return QSslCertificate(QByteArray(kCertificate));
}

QUrl LocalFeedHost::url(const QString& scheme) const {
    const quint16 port = mode_ == Mode::silent ? plain_.serverPort() : tls_.serverPort();
    return QUrl(scheme + QStringLiteral("://127.0.0.1:") + QString::number(port) +
                QStringLiteral("/feed.json"));
}

void LocalFeedHost::serve(QTcpSocket* socket) {
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
        const bool complete = request->contains("\r\n\r\n");
        request->append(socket->readAll());
        if (!complete && request->contains("\r\n\r\n")) {
            ++requests_;
            answer(socket);
        }
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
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
    socket->disconnectFromHost();
}

} // namespace corvel::test
