#include "platform/websocket/WebSocketClient.h"
#include "platform/websocket/WebSocketCloseStatus.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <QWebSocketServer>

#include <QCoroTask>

#include "WebSocketTestFrames.h"
#include "support/Coro.h"
#include "support/LoopbackCertificate.h"
#include "support/TaskOutcome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <sys/socket.h>

namespace corvel {
namespace {

using test::runSync;
using test::spinUntil;
using test::startTask;

template <typename T>
T await(QCoro::Task<T> task) {
    return runSync(std::move(task));
}

template <typename T>
std::optional<WebSocketErrorKind> failureKind(const test::TaskOutcome<T>& outcome) {
    const auto error = outcome.template errorAs<WebSocketError>();
    return error ? std::optional(error->kind()) : std::nullopt;
}

enum class Transport { plain, tls };

// Qt's own server as the independent peer, over ws or over wss with the loopback certificate.
class QtPeer {
public:
    explicit QtPeer(Transport transport = Transport::plain)
        : server_(QStringLiteral("peer"), transport == Transport::tls ? QWebSocketServer::SecureMode
                                                                      : QWebSocketServer::NonSecureMode) {
        if (transport == Transport::tls) {
            server_.setSslConfiguration(test::loopbackServerTls());
        }
        server_.setSupportedSubprotocols({QStringLiteral("corvel.v1")});
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket* socket = server_.nextPendingConnection()) {
                sockets_.emplace_back(socket);
                QObject::connect(socket, &QWebSocket::textMessageReceived,
                                 [this](const QString& text) { texts.push_back(text); });
                QObject::connect(socket, &QWebSocket::binaryMessageReceived,
                                 [this](const QByteArray& bytes) { binaries.push_back(bytes); });
                QObject::connect(socket, &QWebSocket::disconnected, [this, socket] {
                    closeCode = static_cast<int>(socket->closeCode());
                    disconnected = true;
                });
                QObject::connect(socket, &QWebSocket::pong,
                                 [this](quint64, const QByteArray& payload) { pongs.push_back(payload); });
            }
        });
    }

    QUrl url(const QString& path = QStringLiteral("/transcribe/realtime")) const {
        QUrl url = server_.serverUrl();
        url.setPath(path);
        return url;
    }

    QWebSocket& socket() {
        EXPECT_TRUE(spinUntil([this] { return !sockets_.empty(); }));
        return *sockets_.front();
    }

    std::vector<QString> texts;
    std::vector<QByteArray> binaries;
    std::vector<QByteArray> pongs;
    std::optional<int> closeCode;
    bool disconnected = false;

private:
    QWebSocketServer server_;
    std::vector<std::unique_ptr<QWebSocket>> sockets_;
};

// Answers every connection with fixed bytes once the request head is in.
class RawResponder {
public:
    // `eager`: answer the first bytes, whatever they are (a TLS hello).
    explicit RawResponder(QByteArray response, bool eager = false)
        : response_(std::move(response)) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this, eager] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, eager] {
                    request += socket->readAll();
                    if (eager || request.contains("\r\n\r\n")) {
                        socket->write(responseFor(request));
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }

    QUrl url(const QString& scheme = QStringLiteral("ws")) const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/x").arg(scheme).arg(server_.serverPort()));
    }

    QByteArray responseFor(const QByteArray& requestHead) const {
        QByteArray key;
        for (const QByteArray& line : requestHead.split('\n')) {
            if (line.startsWith("Sec-WebSocket-Key:")) {
                key = line.mid(18).trimmed();
            }
        }
        QByteArray response = response_;
        return response.replace("{accept}", WebSocketHandshake::acceptFor(key));
    }

    QByteArray request;

private:
    QByteArray response_;
    QTcpServer server_;
};

const QStringList offered{QStringLiteral("corvel.v1"), QStringLiteral("bearer.abc.def-ghi_jkl")};

TEST(WebSocketClient, OpensWithSubprotocolsAndExchangesMessages) {
    QtPeer peer;
    WebSocketClient client;
    EXPECT_FALSE(client.closeCode());
    await(client.open(peer.url(), offered));
    EXPECT_EQ(client.state(), WebSocketClient::State::Open);
    EXPECT_EQ(client.protocol(), QStringLiteral("corvel.v1"));
    EXPECT_EQ(client.handshakeResponse()->statusCode, 101);
    EXPECT_EQ(peer.socket().requestUrl().path(), QStringLiteral("/transcribe/realtime"));
    EXPECT_EQ(peer.socket().handshakeOptions().subprotocols(), offered);

    await(client.sendText(QStringLiteral("{\"type\":\"start\",\"title\":\"Überblick €\"}")));
    QByteArray big(3 * 1024 * 1024 + 7, '\0');
    for (qsizetype i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i % 251);
    }
    await(client.sendBinary(big));
    ASSERT_TRUE(spinUntil([&] { return peer.texts.size() == 1 && peer.binaries.size() == 1; }));
    EXPECT_EQ(peer.texts[0], QStringLiteral("{\"type\":\"start\",\"title\":\"Überblick €\"}"));
    EXPECT_EQ(peer.binaries[0], big);

    // Qt splits a large message into frames of 512 KiB: continuation frames.
    peer.socket().sendBinaryMessage(big);
    peer.socket().sendTextMessage(QStringLiteral("zwei"));
    const WebSocketMessage first = await(client.receive());
    EXPECT_EQ(first.kind, WebSocketMessage::Kind::Binary);
    EXPECT_EQ(first.payload, big);
    EXPECT_EQ(await(client.receive()), (WebSocketMessage{WebSocketMessage::Kind::Text, "zwei"}));
    EXPECT_FALSE(client.closeCode()) << "no close code while the connection is open";
}

// Written bytes wake only a send that waits for them: the send the system cannot take at once still
// ends when the peer has read it, and the receive waiting meanwhile is left waiting for a message.
TEST(WebSocketClient, ASendWaitingForThePeerEndsWhileAReceiveWaitsOn) {
    QtPeer peer;
    WebSocketClient client;
    await(client.open(peer.url(), offered));
    const auto receiving = startTask(client.receive());
    const QByteArray big(12 * 1024 * 1024, 'x');
    const auto first = startTask(client.sendBinary(big));
    const auto second = startTask(client.sendText(QStringLiteral("after")));
    ASSERT_TRUE(spinUntil([&] { return first->done() && second->done(); }));
    EXPECT_FALSE(first->error);
    EXPECT_FALSE(second->error);
    ASSERT_TRUE(spinUntil([&] { return peer.binaries.size() == 1 && peer.texts.size() == 1; }));
    EXPECT_EQ(peer.binaries[0].size(), big.size());
    EXPECT_FALSE(receiving->done());

    peer.socket().sendTextMessage(QStringLiteral("answer"));
    ASSERT_TRUE(spinUntil([&] { return receiving->done(); }));
    ASSERT_TRUE(receiving->value);
    EXPECT_EQ(*receiving->value, (WebSocketMessage{WebSocketMessage::Kind::Text, "answer"}));
    await(client.sendText(QStringLiteral("small")));
    ASSERT_TRUE(spinUntil([&] { return peer.texts.size() == 2; }));
}

// The plain socket under the client's, which holds the connection over ws and wss alike.
const QTcpSocket* connectionOf(const WebSocketClient& client) {
    const auto* const socket = client.findChild<QSslSocket*>();
    return socket != nullptr ? socket->findChild<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly)
                             : nullptr;
}

// Bytes that reached the client's side of the connection and wait there to be read.
int waitingInTheSystem(const WebSocketClient& client) {
    const QTcpSocket* const plain = connectionOf(client);
    int waiting = 0;
    if (plain == nullptr || ::ioctl(static_cast<int>(plain->socketDescriptor()), FIONREAD, &waiting) != 0)
        return -1;
    return waiting;
}

// How many bytes the system waits for before it reports the connection readable, -1 without one.
int readLowWater(const WebSocketClient& client) {
    const QTcpSocket* const plain = connectionOf(client);
    int bytes = 0;
    socklen_t size = sizeof(bytes);
    if (plain == nullptr || ::getsockopt(static_cast<int>(plain->socketDescriptor()), SOL_SOCKET, SO_RCVLOWAT,
                                         &bytes, &size) != 0)
        return -1;
    return bytes;
}

WebSocketClientOptions holdingFor(std::chrono::milliseconds hold, Transport transport) {
    WebSocketClientOptions options;
    options.answerHold = hold;
    if (transport == Transport::tls) {
        options.tls = test::trustingLoopbackCertificate();
    }
    return options;
}

// The hold over ws and over wss, where the system holds TLS records and the client reads them through
// the TLS socket's own plain one.
class WebSocketClientHold : public testing::TestWithParam<Transport> {};

const char* schemeOf(Transport transport) {
    return transport == Transport::tls ? "wss" : "ws";
}

void PrintTo(Transport transport, std::ostream* out) {
    *out << schemeOf(transport);
}

std::string nameOf(const testing::TestParamInfo<Transport>& transport) {
    return schemeOf(transport.param);
}

INSTANTIATE_TEST_SUITE_P(Transports, WebSocketClientHold, testing::Values(Transport::plain, Transport::tls),
                         nameOf);

// Nothing holds the server's handshake: a binary message tried before the connection is open leaves
// the opening to finish, and nothing waits in the system once it has.
TEST_P(WebSocketClientHold, NeverHoldsBeforeTheConnectionIsOpen) {
    QtPeer peer(GetParam());
    WebSocketClient client(holdingFor(std::chrono::hours(1), GetParam()));
    const auto opening = startTask(client.open(peer.url(), offered));
    const auto early = startTask(client.sendBinary("early"));
    ASSERT_TRUE(early->done());
    EXPECT_EQ(failureKind(*early), WebSocketErrorKind::NotOpen);
    ASSERT_TRUE(spinUntil([&] { return opening->done(); }));
    ASSERT_FALSE(opening->error);
    EXPECT_EQ(client.state(), WebSocketClient::State::Open);
    EXPECT_EQ(readLowWater(client), 1);

    // An answer the peer sends before any binary message is read at once.
    const auto receiving = startTask(client.receive());
    peer.socket().sendTextMessage(QStringLiteral("welcome"));
    ASSERT_TRUE(spinUntil([&] { return receiving->done(); }));
    ASSERT_TRUE(receiving->value);
    EXPECT_EQ(receiving->value->payload, QByteArray("welcome"));
}

// A peer's answer to a binary message waits until the next one goes out, and is read on its turn.
TEST_P(WebSocketClientHold, HeldAnswersAreReadWhenTheNextBinaryMessageGoesOut) {
    QtPeer peer(GetParam());
    WebSocketClient client(holdingFor(std::chrono::hours(1), GetParam()));
    await(client.open(peer.url(), offered));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        await(client.sendBinary("frame " + QByteArray::number(round)));
        ASSERT_TRUE(spinUntil([&] { return peer.binaries.size() == static_cast<std::size_t>(round); }));
        const auto receiving = startTask(client.receive());
        peer.socket().sendTextMessage(QStringLiteral("ack %1").arg(round));
        ASSERT_TRUE(spinUntil([&] { return waitingInTheSystem(client) > 0; }));
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        EXPECT_FALSE(receiving->done()) << "held while no further frame went out";

        await(client.sendBinary("next"));
        ASSERT_TRUE(spinUntil([&] { return receiving->done(); }));
        ASSERT_TRUE(receiving->value);
        EXPECT_EQ(receiving->value->payload, QByteArray("ack " + QByteArray::number(round)));
        ASSERT_TRUE(spinUntil([&] { return peer.binaries.size() == static_cast<std::size_t>(round) + 1; }));
        EXPECT_EQ(peer.binaries.back(), QByteArray("next"));
        peer.binaries.pop_back();
    }
}

// What may not wait for the next binary message is read without one.
TEST_P(WebSocketClientHold, LargeDataOtherSendsTheHoldLimitAndADroppedConnectionEndTheHold) {
    struct Case {
        const char* name;
        std::chrono::milliseconds hold;
        std::function<void(QWebSocket& peer, WebSocketClient& client)> act;
        // How the waiting receive ends: with the answer, or failing.
        std::optional<WebSocketErrorKind> failure;
    };
    // The answer is in the system, held, before the client acts.
    const auto answered = [](QWebSocket& peer, const WebSocketClient& client) {
        peer.sendTextMessage(QStringLiteral("ack"));
        EXPECT_TRUE(spinUntil([&] { return waitingInTheSystem(client) > 0; }));
    };
    const QByteArray large(WebSocketClientOptions::heldReadBytes + 1, 'l');
    const std::vector<Case> cases{
        {"data of the low-water mark", std::chrono::hours(1),
         [&](QWebSocket& peer, WebSocketClient&) { peer.sendBinaryMessage(large); }, std::nullopt},
        {"a text sent", std::chrono::hours(1),
         [&](QWebSocket& peer, WebSocketClient& client) {
             answered(peer, client);
             startTask(client.sendText(QStringLiteral("finish")));
         },
         std::nullopt},
        {"a ping sent", std::chrono::hours(1),
         [&](QWebSocket& peer, WebSocketClient& client) {
             answered(peer, client);
             startTask(client.sendPing("alive?"));
         },
         std::nullopt},
        {"the hold limit passed", std::chrono::milliseconds(1),
         [](QWebSocket& peer, WebSocketClient&) { peer.sendTextMessage(QStringLiteral("ack")); },
         std::nullopt},
        // The answer is in the system well before the limit unless the machine is very slow: the timer
        // then lets through what it held.
        {"the hold limit passed after the answer came", std::chrono::milliseconds(200),
         [](QWebSocket& peer, WebSocketClient&) { peer.sendTextMessage(QStringLiteral("ack")); },
         std::nullopt},
        {"the connection dropped", std::chrono::hours(1),
         [](QWebSocket& peer, WebSocketClient&) { peer.abort(); }, WebSocketErrorKind::ConnectionReset},
        {"a close sent", std::chrono::hours(1),
         [&](QWebSocket& peer, WebSocketClient& client) {
             answered(peer, client);
             client.close(WebSocketCloseStatus::goingAway);
             // The peer's end of the connection would wake the client anyway: the mark itself shows
             // that the close let go of what waits.
             EXPECT_EQ(readLowWater(client), 1);
         },
         WebSocketErrorKind::Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QtPeer peer(GetParam());
        WebSocketClientOptions options = holdingFor(c.hold, GetParam());
        // A close handshake ends by the peer's answer, not by giving up on it.
        options.closeTimeout = std::chrono::hours(1);
        WebSocketClient client(options);
        await(client.open(peer.url(), offered));
        await(client.sendBinary("audio"));
        ASSERT_TRUE(spinUntil([&] { return peer.binaries.size() == 1; }));
        const auto receiving = startTask(client.receive());
        c.act(peer.socket(), client);
        ASSERT_TRUE(spinUntil([&] { return receiving->done(); }));
        EXPECT_EQ(failureKind(*receiving), c.failure);
        if (c.failure == WebSocketErrorKind::Closed) {
            ASSERT_TRUE(spinUntil([&] { return client.state() == WebSocketClient::State::Closed; }));
            ASSERT_TRUE(spinUntil([&] { return peer.disconnected; }));
            EXPECT_EQ(peer.closeCode, WebSocketCloseStatus::goingAway);
        }
    }
}

TEST(WebSocketClient, AnswersPingsAndReceivesPongs) {
    QtPeer peer;
    WebSocketClient client;
    std::vector<QByteArray> pongs;
    QObject::connect(&client, &WebSocketClient::pongReceived,
                     [&](const QByteArray& p) { pongs.push_back(p); });
    await(client.open(peer.url(), offered));
    peer.socket().ping("from-server");
    ASSERT_TRUE(spinUntil([&] { return !peer.pongs.empty(); }));
    EXPECT_EQ(peer.pongs[0], QByteArray("from-server"));
    await(client.sendPing("from-client"));
    ASSERT_TRUE(spinUntil([&] { return !pongs.empty(); }));
    EXPECT_EQ(pongs[0], QByteArray("from-client"));
}

TEST(WebSocketClient, ServerCloseEndsReceivingWithItsCode) {
    QtPeer peer;
    WebSocketClient client;
    await(client.open(peer.url(), offered));
    peer.socket().sendTextMessage(QStringLiteral("last"));
    peer.socket().close(static_cast<QWebSocketProtocol::CloseCode>(4408), QStringLiteral("idle"));
    EXPECT_EQ(await(client.receive()).payload, QByteArray("last"))
        << "messages before the close still arrive";
    try {
        await(client.receive());
        FAIL() << "receive after a close must throw";
    } catch (const WebSocketError& error) {
        EXPECT_EQ(error.kind(), WebSocketErrorKind::Closed);
        EXPECT_EQ(error.closeCode(), 4408);
    }
    EXPECT_EQ(client.closeCode(), 4408);
    EXPECT_THROW(await(client.sendText(QStringLiteral("x"))), WebSocketError);
    ASSERT_TRUE(spinUntil([&] { return peer.disconnected; }));
}

TEST(WebSocketClient, ClientCloseSendsItsCodeAndFailsPendingReceive) {
    QtPeer peer;
    WebSocketClient client;
    await(client.open(peer.url(), offered));
    const auto pending = startTask(client.receive());
    client.close(WebSocketCloseStatus::goingAway);
    EXPECT_EQ(client.closeCode(), WebSocketCloseStatus::goingAway);
    ASSERT_TRUE(spinUntil([&] { return pending->done(); }));
    EXPECT_EQ(failureKind(*pending), WebSocketErrorKind::Closed);
    ASSERT_TRUE(spinUntil([&] { return peer.disconnected; }));
    EXPECT_EQ(peer.closeCode, 1001);
    ASSERT_TRUE(spinUntil([&] { return client.state() == WebSocketClient::State::Closed; }));
}

TEST(WebSocketClient, DroppedConnectionIsAResetWithoutCloseCode) {
    QtPeer peer;
    WebSocketClient client;
    await(client.open(peer.url(), offered));
    peer.socket().abort();
    try {
        await(client.receive());
        FAIL();
    } catch (const WebSocketError& error) {
        EXPECT_EQ(error.kind(), WebSocketErrorKind::ConnectionReset);
    }
    EXPECT_FALSE(client.closeCode());
}

TEST(WebSocketClient, OversizedMessageFailsWith1009) {
    QtPeer peer;
    WebSocketClientOptions options;
    options.maxMessageSize = 1024;
    WebSocketClient client(options);
    await(client.open(peer.url(), offered));
    peer.socket().sendBinaryMessage(QByteArray(2048, 'b'));
    try {
        await(client.receive());
        FAIL();
    } catch (const WebSocketError& error) {
        EXPECT_EQ(error.kind(), WebSocketErrorKind::MessageTooLarge);
    }
    EXPECT_EQ(client.closeCode(), WebSocketCloseStatus::messageTooBig);
    ASSERT_TRUE(spinUntil([&] { return peer.disconnected; }));
    EXPECT_EQ(peer.closeCode, 1009);
}

TEST(WebSocketClient, AbortFailsWaitersAsCancelled) {
    QtPeer peer;
    WebSocketClient client;
    await(client.open(peer.url(), offered));
    const auto pending = startTask(client.receive());
    client.abort();
    ASSERT_TRUE(spinUntil([&] { return pending->done(); }));
    EXPECT_EQ(failureKind(*pending), WebSocketErrorKind::Cancelled);
    EXPECT_FALSE(client.closeCode());
}

struct OpenFailureCase {
    const char* name;
    QByteArray response;
    WebSocketErrorKind kind;
};

TEST(WebSocketClient, UpgradeAnswersThatDoNotOpen) {
    const std::vector<OpenFailureCase> cases{
        {"wrong accept",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n",
         WebSocketErrorKind::HandshakeInvalid},
        {"unoffered subprotocol",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: {accept}\r\nSec-WebSocket-Protocol: other\r\n\r\n",
         WebSocketErrorKind::HandshakeInvalid},
        {"no upgrade header",
         "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: {accept}\r\n\r\n",
         WebSocketErrorKind::HandshakeInvalid},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", WebSocketErrorKind::HandshakeInvalid},
        {"closed before answering", "", WebSocketErrorKind::ConnectionReset},
    };
    for (const OpenFailureCase& c : cases) {
        RawResponder responder(c.response);
        WebSocketClient client;
        try {
            await(client.open(responder.url(), offered));
            ADD_FAILURE() << c.name;
        } catch (const WebSocketError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name << ": " << error.what();
        }
    }
}

TEST(WebSocketClient, AcceptsAnswerWithoutSubprotocolAndFramesRightAfterTheHead) {
    RawResponder responder(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n"
        "Sec-WebSocket-Accept: {accept}\r\n\r\n\x81\x05hello");
    WebSocketClient client;
    await(client.open(responder.url(), offered));
    EXPECT_EQ(client.protocol(), QString());
    EXPECT_EQ(await(client.receive()).payload, QByteArray("hello"));
    const QByteArray request = responder.request;
    EXPECT_TRUE(request.startsWith("GET /x HTTP/1.1\r\n"));
    EXPECT_TRUE(request.contains("\r\nSec-WebSocket-Protocol: corvel.v1, bearer.abc.def-ghi_jkl\r\n"));
    EXPECT_TRUE(request.contains("\r\nSec-WebSocket-Version: 13\r\n"));
    EXPECT_TRUE(
        request.contains(QByteArray("\r\nHost: 127.0.0.1:" + QByteArray::number(responder.url().port()))));
}

TEST(WebSocketClient, RefusedUpgradeReturnsStatusAndHeaders) {
    for (const int status : {401, 429, 503}) {
        RawResponder responder("HTTP/1.1 " + QByteArray::number(status) +
                               " Nope\r\nRetry-After: 7\r\nContent-Length: 0\r\n\r\n");
        WebSocketClient client;
        try {
            await(client.open(responder.url(), offered));
            ADD_FAILURE() << status;
        } catch (const WebSocketError& error) {
            EXPECT_EQ(error.kind(), WebSocketErrorKind::HandshakeRefused);
            ASSERT_TRUE(error.response());
            EXPECT_EQ(error.response()->statusCode, status);
            EXPECT_EQ(error.response()->header("retry-after"), QByteArray("7"));
        }
        ASSERT_TRUE(client.handshakeResponse());
        EXPECT_EQ(client.handshakeResponse()->statusCode, status);
        EXPECT_FALSE(client.closeCode());
    }
}

TEST(WebSocketClient, TransportFailuresHaveSymbolicKinds) {
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    RawResponder plain("HTTP/1.1 400 Bad Request\r\n\r\n", true);
    struct Case {
        const char* name;
        QUrl url;
        WebSocketErrorKind kind;
    };
    const std::vector<Case> cases{
        {"refused", QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(closedPort)),
         WebSocketErrorKind::ConnectionRefused},
        {"host not found", QUrl(QStringLiteral("ws://no-such-host.invalid/")),
         WebSocketErrorKind::HostNotFound},
        {"TLS to a plain server", plain.url(QStringLiteral("wss")), WebSocketErrorKind::TlsFailure},
        {"not a WebSocket URL", QUrl(QStringLiteral("http://127.0.0.1/")),
         WebSocketErrorKind::InvalidRequest},
    };
    for (const Case& c : cases) {
        WebSocketClient client;
        try {
            await(client.open(c.url, offered));
            ADD_FAILURE() << c.name;
        } catch (const WebSocketError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name << ": " << error.what();
        }
    }
}

TEST(WebSocketClient, RefusesSubprotocolsThatWouldChangeTheRequest) {
    for (const QString& bad : {QStringLiteral("bearer.a\r\nX-Evil: 1"), QStringLiteral("a,b"),
                               QStringLiteral(""), QStringLiteral("a b")}) {
        WebSocketClient client;
        try {
            await(client.open(QUrl(QStringLiteral("ws://127.0.0.1:1/")), {bad}));
            ADD_FAILURE();
        } catch (const WebSocketError& error) {
            EXPECT_EQ(error.kind(), WebSocketErrorKind::InvalidRequest);
            if (!bad.isEmpty()) {
                EXPECT_FALSE(QString::fromStdString(error.what()).contains(bad))
                    << "the value may be a credential";
            }
        }
    }
}

TEST(WebSocketClient, CloseDuringConnectKeepsTheChosenCode) {
    QTcpServer silent; // accepts TCP, never answers the upgrade
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    WebSocketClient client;
    const auto opening =
        startTask(client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(silent.serverPort())), offered));
    ASSERT_TRUE(spinUntil([&] { return silent.hasPendingConnections(); }));
    client.close(WebSocketCloseStatus::goingAway);
    ASSERT_TRUE(spinUntil([&] { return opening->done(); }));
    EXPECT_EQ(failureKind(*opening), WebSocketErrorKind::Closed);
    EXPECT_EQ(client.closeCode(), WebSocketCloseStatus::goingAway);
}

TEST(WebSocketClient, ReleasedOnTheTurnOfThePeersCloseStillSendsItsAnswer) {
    // A peer that opens, then closes when told, and keeps what the client sends after the head.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket* peer = nullptr;
    QByteArray received;
    bool opened = false;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [&] {
            received += peer->readAll();
            if (opened || !received.contains("\r\n\r\n")) {
                return;
            }
            QByteArray key;
            for (const QByteArray& line : received.split('\n')) {
                if (line.startsWith("Sec-WebSocket-Key:")) {
                    key = line.mid(18).trimmed();
                }
            }
            peer->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: " +
                        WebSocketHandshake::acceptFor(key) + "\r\n\r\n");
            opened = true;
            received.clear();
        });
    });
    auto client = std::make_unique<WebSocketClient>();
    await(client->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/x").arg(server.serverPort())), {}));
    ASSERT_TRUE(opened);

    // Released by whoever hears of the close first, inside the very read that brought it.
    auto* socket = client->findChild<QAbstractSocket*>();
    ASSERT_NE(socket, nullptr);
    QObject::connect(socket, &QIODevice::readyRead, [&client] { client.reset(); });
    peer->write(test::serverFrame(WebSocketOpcode::Close, WebSocketFrameWriter::closePayload(4408)));
    ASSERT_TRUE(spinUntil([&] { return !client; }));
    ASSERT_TRUE(spinUntil([&] { return received.size() >= 2; })) << "the close answer never left";
    EXPECT_EQ(static_cast<quint8>(received.at(0)), 0x88) << "a final close frame";
    EXPECT_TRUE(spinUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
}

} // namespace
} // namespace corvel
