#pragma once

#include "platform/websocket/HttpResponseHead.h"
#include "platform/websocket/WebSocketClientOptions.h"
#include "platform/websocket/WebSocketError.h"
#include "platform/websocket/WebSocketFrameWriter.h"
#include "platform/websocket/WebSocketHandshake.h"
#include "platform/websocket/WebSocketIncoming.h"
#include "platform/websocket/WebSocketMessage.h"
#include "platform/websocket/WebSocketReader.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <deque>
#include <optional>

namespace corvel {

// An RFC 6455 client over one TCP or TLS connection, for the main thread.
//
// Unlike QWebSocket it reports the HTTP status and headers of a refused
// upgrade, keeps the close code absent until a close frame was sent or
// received, and completes each send only once its bytes are written to the
// operating system. Every awaiting operation ends, with an error when the
// connection has ended, as soon as the connection fails, is closed or aborted.
class WebSocketClient : public QObject {
    Q_OBJECT

public:
    enum class State : quint8 { Idle, Connecting, Open, Closing, Closed };

    explicit WebSocketClient(WebSocketClientOptions options = {}, QObject* parent = nullptr);
    ~WebSocketClient() override;

    // Connects and completes the opening handshake offering `protocols` in
    // order. Throws WebSocketError; a refused upgrade carries the response.
    QCoro::Task<void> open(QUrl url, QStringList protocols = {});

    QCoro::Task<void> sendText(QString text);
    QCoro::Task<void> sendBinary(QByteArray bytes);
    QCoro::Task<void> sendPing(QByteArray payload = {});

    // The next data message. Throws once no further message can come: with
    // kind Closed (and the close code) after a close, or the failure's kind.
    QCoro::Task<WebSocketMessage> receive();

    // Starts the closing handshake. Pending and later receives fail at once;
    // the TCP connection ends when the peer answers or after closeTimeout.
    // Before the handshake completed, the connection attempt is dropped and
    // the code still becomes the close code.
    void close(quint16 code, const QString& reason = {});
    // Drops the connection without a close frame.
    void abort();

    State state() const noexcept { return state_; }
    std::optional<quint16> closeCode() const noexcept { return closeCode_; }
    // The server's answer to the upgrade request, accepted or refused.
    const std::optional<HttpResponseHead>& handshakeResponse() const noexcept { return response_; }
    // The subprotocol the server chose, empty when it chose none.
    QString protocol() const;

Q_SIGNALS:
    // Something changed: state, data, written bytes. Awaiting operations
    // re-check their condition on it.
    void changed();
    void pongReceived(const QByteArray& payload);

private:
    // Counts a send waiting for its bytes to be written while it lives.
    class SendWait {
    public:
        explicit SendWait(int& count)
            : count_(count) {
            ++count_;
        }
        ~SendWait() { --count_; }
        SendWait(const SendWait&) = delete;
        SendWait& operator=(const SendWait&) = delete;

    private:
        int& count_;
    };

    QCoro::Task<void> sendFrame(WebSocketOpcode opcode, QByteArray payload);
    QCoro::Task<void> waitForChange();

    void onConnected();
    void onReadyRead();
    void onBytesWritten(qint64 bytes);
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();

    void readHandshake();
    void readFrames();
    void handle(WebSocketIncoming incoming);
    void handlePeerClose(const WebSocketIncoming::Close& close);

    qint64 writeFrame(WebSocketOpcode opcode, QByteArrayView payload);
    void holdAnswers();
    void releaseAnswers();
    void setReadLowWater(int bytes);
    // The connection's descriptor, -1 while there is none.
    qintptr systemSocket() const;
    void fail(WebSocketError error);
    void finishClosed();
    void notify();

    WebSocketClientOptions options_;
    QPointer<QSslSocket> socket_;
    QTimer closeTimer_;
    // Runs while answers are held: once the next binary message is late, what waits is read.
    QTimer holdTimer_;
    State state_ = State::Idle;
    std::optional<WebSocketHandshake> handshake_;
    QByteArray headBuffer_;
    WebSocketReader reader_;
    std::deque<WebSocketMessage> incoming_;
    std::optional<WebSocketError> failure_;
    std::optional<HttpResponseHead> response_;
    std::optional<quint16> closeCode_;
    bool handshakeDone_ = false;
    bool closeSent_ = false;
    qint64 bytesQueued_ = 0;
    qint64 bytesWritten_ = 0;
    bool notifyPending_ = false;
    int sendersWaiting_ = 0;
    bool holding_ = false;
};

} // namespace corvel
