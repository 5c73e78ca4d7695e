/*
 * Plays the server side of the realtime transcription socket. The constructor claims the path and
 * listens for upgrades; accept wraps each new socket in a Connection, whose signal handlers store
 * what arrives, and onText checks the start frame and sends the automatic answers. Tests steer it
 * through the public switches and through send, closeWith and drop, which pick a connection by
 * index. Connections are appended and kept until the route dies, so an index stays valid even
 * after its socket has closed. Refused upgrades run on separate small TCP servers that share
 * nothing with those connections.
 */
#include "standin/StandInRealtimeRoute.h"

#include "standin/StandInService.h"

#include <QHttpServer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QWebSocketHandshakeOptions>

namespace corvel::standin {

int StandInRealtimeRoute::Connection::count(const QString& type) const {
    return static_cast<int>(
        std::count_if(controlFrames.begin(), controlFrames.end(), [&](const QJsonObject& o) {
            return o.value(QStringLiteral("type")).toString() == type;
        }));
}

StandInRealtimeRoute::StandInRealtimeRoute(StandInService& service)
    : service_(service) {
    // Writing nothing lets the server hand an upgrade over; upgrades of other paths get a 404. A plain GET
    // is answered at once, so a client that did not ask for the upgrade is not left waiting.
    service_.addRoute(
        "GET", QStringLiteral("/v1/transcribe/realtime"),
        [](const StandInRequest& request, const QRegularExpressionMatch&, StandInResponder responder) {
            const QByteArray upgrade = request.header("upgrade").value_or(QByteArray()).toLower();
            if (!upgrade.contains("websocket"))
                responder.respondError(426, QStringLiteral("upgrade_required"),
                                       QStringLiteral("This endpoint speaks WebSocket only."));
        });
    connect(&service_.httpServer(), &QAbstractHttpServer::newWebSocketConnection, this,
            &StandInRealtimeRoute::accept);
}

StandInRealtimeRoute::~StandInRealtimeRoute() {
    // Destroying an open QWebSocket closes it, which can still emit signals. Cutting them off
    // first keeps the handlers from writing into a Connection that is being torn down.
    for (auto& connection : connections_)
        connection->socket->disconnect(this);
}

QUrl StandInRealtimeRoute::realtimeURL() const {
    QUrl url = service_.baseURL();
    url.setScheme(QStringLiteral("ws"));
    // The path is appended to that of the base URL, so the base has to supply the leading "/v1"
    // under which the route is registered.
    url.setPath(url.path() + QStringLiteral("/transcribe/realtime"));
    return url;
}

void StandInRealtimeRoute::accept() {
    while (auto socket = service_.httpServer().nextPendingWebSocketConnection()) {
        auto connection = std::make_unique<Connection>();
        // The handlers hold this raw pointer. It stays good because the vector owns each
        // Connection through a unique_ptr, so growing the vector moves the pointers and not the
        // objects.
        Connection* raw = connection.get();
        connection->protocols = socket->handshakeOptions().subprotocols();
        connect(socket.get(), &QWebSocket::textMessageReceived, this,
                [this, raw](const QString& text) { onText(*raw, text); });
        connect(socket.get(), &QWebSocket::binaryMessageReceived, this, [raw](const QByteArray& bytes) {
            raw->audio += bytes;
            ++raw->binaryMessages;
            raw->largestMessage = std::max(raw->largestMessage, bytes.size());
        });
        connect(socket.get(), &QWebSocket::disconnected, this, [raw] {
            raw->disconnected = true;
            raw->closeCodeReceived = static_cast<int>(raw->socket->closeCode());
        });
        // Moving the unique_ptr leaves the socket at the same address, so the connections made
        // above still hold. The disconnected handler reads raw->socket, so it must be set before
        // control returns to the event loop.
        connection->socket = std::move(socket);
        connections_.push_back(std::move(connection));
    }
}

void StandInRealtimeRoute::onText(Connection& connection, const QString& text) {
    // Text that is not a JSON object becomes an empty frame. It is still recorded, with an empty
    // type, and gets no answer.
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    connection.controlFrames.append(frame);
    const QString type = frame.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("start")) {
        // Exactly two subprotocols are expected, in this order: "corvel.v1", then "bearer."
        // followed by the token. The token itself is not looked up here.
        if (connection.protocols.size() != 2 || connection.protocols.value(0) != QLatin1String("corvel.v1") ||
            !connection.protocols.value(1).startsWith(QLatin1String("bearer.")))
            connection.startProblems.append(QStringLiteral("subprotocols"));
        if (frame.value(QStringLiteral("audio_format")).toString() != QLatin1String("pcm_s16le") ||
            frame.value(QStringLiteral("sample_rate")).toInt() <= 0 ||
            frame.value(QStringLiteral("num_channels")).toInt() <= 0 ||
            !frame.value(QStringLiteral("wants_tokens")).toBool())
            connection.startProblems.append(QStringLiteral("start"));
        // Problems pile up for the life of the connection, so after one faulty start even a
        // correct one on the same socket stays unanswered.
        if (answerStart && connection.startProblems.isEmpty()) {
            // The extras go in first, so the type, and the offset when it is answered, override
            // members of the same name.
            QJsonObject started = startedExtras;
            started.insert(QStringLiteral("type"), QStringLiteral("started"));
            const QJsonValue liveFrom = frame.value(QStringLiteral("live_from_bytes"));
            // With alter, a requested offset of 3200 is confirmed as 3202, one 16-bit sample
            // further on. A start frame without a numeric offset gets none added.
            if (liveFrom.isDouble() && liveFromAnswer != LiveFromAnswer::omit)
                started.insert(QStringLiteral("live_from_bytes"),
                               liveFrom.toInteger() + (liveFromAnswer == LiveFromAnswer::alter ? 2 : 0));
            connection.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(started).toJson()));
        }
    } else if (type == QLatin1String("finish") && answerFinish) {
        connection.socket->sendTextMessage(QStringLiteral("{\"type\":\"finished\"}"));
    }
}

void StandInRealtimeRoute::send(const QJsonObject& frame, int index) {
    // The default index of -1 means the latest connection. Before any client has connected it
    // becomes -1 + 0, which is out of range, and at() throws.
    connection(index).socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void StandInRealtimeRoute::closeWith(int code, int index) {
    // Starts the WebSocket closing handshake, so the client receives the code, unlike drop, which
    // aborts the TCP connection without a close frame.
    connection(index).socket->close(static_cast<QWebSocketProtocol::CloseCode>(code));
}

void StandInRealtimeRoute::drop(int index) {
    connection(index).socket->abort();
}

QUrl StandInRealtimeRoute::refusingURL(int status, const QByteArray& extraHeaders) {
    auto server = std::make_unique<QTcpServer>();
    server->listen(QHostAddress::LocalHost, 0);
    // The last "\r\n" ends the head, so each line in extraHeaders must bring its own "\r\n";
    // without it the head would never be finished.
    const QByteArray response = "HTTP/1.1 " + QByteArray::number(status) +
                                " Refused\r\nContent-Length: 0\r\n" + extraHeaders + "\r\n";
    QTcpServer* raw = server.get();
    connect(raw, &QTcpServer::newConnection, this, [raw, response] {
        while (QTcpSocket* socket = raw->nextPendingConnection()) {
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, received, response] {
                *received += socket->readAll();
                // The request may arrive in several reads, so they are gathered until the blank
                // line that ends its head, and only then is the refusal written.
                if (received->contains("\r\n\r\n")) {
                    socket->write(response);
                    socket->disconnectFromHost();
                }
            });
        }
    });
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/v1/transcribe/realtime").arg(raw->serverPort()));
    // Keeping the server here keeps its port listening until the route is destroyed, so the
    // returned URL can be used repeatedly.
    refusers_.push_back(std::move(server));
    return url;
}

} // namespace corvel::standin
