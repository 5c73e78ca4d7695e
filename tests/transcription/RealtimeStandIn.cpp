#include "transcription/RealtimeStandIn.h"

#include "support/Coro.h"

#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QWebSocketHandshakeOptions>

namespace corvel::test {

int RealtimeStandIn::Connection::count(const QString& type) const {
    return static_cast<int>(
        std::count_if(controlFrames.begin(), controlFrames.end(), [&](const QJsonObject& o) {
            return o.value(QStringLiteral("type")).toString() == type;
        }));
}

RealtimeStandIn::RealtimeStandIn() {
    // A route that writes nothing lets QHttpServer hand the upgrade over to newWebSocketConnection.
    server_.route(QStringLiteral("/v1/transcribe/realtime"),
                  [](const QHttpServerRequest&, QHttpServerResponder&&) {});
    connect(&server_, &QAbstractHttpServer::newWebSocketConnection, this, &RealtimeStandIn::accept);
    port_ = server_.listen(QHostAddress::LocalHost, 0);
}

RealtimeStandIn::~RealtimeStandIn() {
    for (auto& connection : connections_)
        connection->socket->disconnect(this);
}

QUrl RealtimeStandIn::realtimeURL() const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/transcribe/realtime").arg(port_));
}

bool RealtimeStandIn::waitForConnection(int count) {
    return spinUntil([&] { return connectionCount() >= count; });
}

void RealtimeStandIn::accept() {
    while (auto socket = server_.nextPendingWebSocketConnection()) {
        auto connection = std::make_unique<Connection>();
        Connection* raw = connection.get();
        connection->protocols = socket->handshakeOptions().subprotocols();
        connect(socket.get(), &QWebSocket::textMessageReceived, this,
                [this, raw](const QString& text) { onText(*raw, text); });
        connect(socket.get(), &QWebSocket::binaryMessageReceived, this, [raw](const QByteArray& bytes) {
            raw->audio += bytes;
            ++raw->binaryMessages;
        });
        connect(socket.get(), &QWebSocket::disconnected, this, [raw] {
            raw->disconnected = true;
            raw->closeCodeReceived = static_cast<int>(raw->socket->closeCode());
        });
        connection->socket = std::move(socket);
        connections_.push_back(std::move(connection));
    }
}

void RealtimeStandIn::onText(Connection& connection, const QString& text) {
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    connection.controlFrames.append(frame);
    const QString type = frame.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("start")) {
        if (connection.protocols.size() != 2 || connection.protocols.value(0) != QLatin1String("corvel.v1") ||
            !connection.protocols.value(1).startsWith(QLatin1String("bearer.")))
            connection.startProblems.append(QStringLiteral("subprotocols"));
        if (frame.value(QStringLiteral("audio_format")).toString() != QLatin1String("pcm_s16le") ||
            frame.value(QStringLiteral("sample_rate")).toInt() <= 0 ||
            frame.value(QStringLiteral("num_channels")).toInt() <= 0 ||
            !frame.value(QStringLiteral("wants_tokens")).toBool())
            connection.startProblems.append(QStringLiteral("start"));
        if (answerStart && connection.startProblems.isEmpty()) {
            QJsonObject started = startedExtras;
            started.insert(QStringLiteral("type"), QStringLiteral("started"));
            connection.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(started).toJson()));
        }
    } else if (type == QLatin1String("finish") && answerFinish) {
        connection.socket->sendTextMessage(QStringLiteral("{\"type\":\"finished\"}"));
    }
}

void RealtimeStandIn::send(const QJsonObject& frame, int index) {
    connection(index).socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void RealtimeStandIn::closeWith(int code, int index) {
    connection(index).socket->close(static_cast<QWebSocketProtocol::CloseCode>(code));
}

void RealtimeStandIn::drop(int index) {
    connection(index).socket->abort();
}

QUrl RealtimeStandIn::refusingURL(int status, const QByteArray& extraHeaders) {
    auto server = std::make_unique<QTcpServer>();
    server->listen(QHostAddress::LocalHost, 0);
    const QByteArray response = "HTTP/1.1 " + QByteArray::number(status) +
                                " Refused\r\nContent-Length: 0\r\n" + extraHeaders + "\r\n";
    QTcpServer* raw = server.get();
    connect(raw, &QTcpServer::newConnection, this, [raw, response] {
        while (QTcpSocket* socket = raw->nextPendingConnection()) {
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, received, response] {
                *received += socket->readAll();
                if (received->contains("\r\n\r\n")) {
                    socket->write(response);
                    socket->disconnectFromHost();
                }
            });
        }
    });
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/v1/transcribe/realtime").arg(raw->serverPort()));
    refusers_.push_back(std::move(server));
    return url;
}

} // namespace corvel::test
