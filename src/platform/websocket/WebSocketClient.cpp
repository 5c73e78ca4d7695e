/*
 * Runs one WebSocket client connection over a QSslSocket, from the opening handshake through
 * framed traffic to the close. Socket signals feed bytes to the reader, whose messages wait in
 * incoming_ until receive() takes them; a send queues a frame and waits until the count of written
 * bytes reaches that frame's end. Waiting coroutines sleep on the changed signal and then test the
 * shared state again. The failure recorded first is the one they throw. open() must come first and
 * works once, because nothing sets state_ back to Idle.
 */
#include "platform/websocket/WebSocketClient.h"

#include "platform/websocket/WebSocketCloseStatus.h"

#include <QCoroSignal>
#include <QTimer>

#include <sys/ioctl.h>
#include <sys/socket.h>

namespace corvel {

namespace {

WebSocketErrorKind kindFor(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return WebSocketErrorKind::ConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
        return WebSocketErrorKind::ConnectionReset;
    case QAbstractSocket::HostNotFoundError:
        return WebSocketErrorKind::HostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        return WebSocketErrorKind::TimedOut;
    case QAbstractSocket::NetworkError:
        return WebSocketErrorKind::NetworkUnreachable;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return WebSocketErrorKind::TlsFailure;
    default:
        return WebSocketErrorKind::Other;
    }
}

// A close frame still in the write buffer when the client is released (an answer to the peer's
// close, written on the same turn) would be dropped by an abort: the socket outlives the client
// until the frame is out and the connection ends, or the close time-out passes.
void letCloseFrameOut(QSslSocket* socket, std::chrono::milliseconds timeout) {
    // Without this the client's destructor would delete the socket along with its other children.
    socket->setParent(nullptr);
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // The socket is the timer's context, so the time-out lapses by itself if the socket is deleted
    // first.
    QTimer::singleShot(timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    // Unlike abort(), this closes only after the pending bytes have been written.
    socket->disconnectFromHost();
}

WebSocketErrorKind kindFor(WebSocketStreamFault fault) {
    return fault == WebSocketStreamFault::TooLarge ? WebSocketErrorKind::MessageTooLarge
                                                   : WebSocketErrorKind::ProtocolViolation;
}

// A close reason may hold at most 123 bytes; cut on a character boundary.
QByteArray closeReason(const QString& reason) {
    QString text = reason;
    QByteArray bytes = text.toUtf8();
    // Shortens the text, not the bytes, so no UTF-8 sequence is split: 42 euro signs take 126
    // bytes, and dropping one leaves 123.
    while (bytes.size() > 123) {
        text.chop(1);
        bytes = text.toUtf8();
    }
    return bytes;
}

} // namespace

WebSocketClient::WebSocketClient(WebSocketClientOptions options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , reader_(options_.maxFramePayload, options_.maxMessageSize) {
    closeTimer_.setSingleShot(true);
    closeTimer_.setInterval(options_.closeTimeout);
    holdTimer_.setSingleShot(true);
    holdTimer_.setInterval(options_.answerHold);
    connect(&holdTimer_, &QTimer::timeout, this, &WebSocketClient::releaseAnswers);
    // Ends a close the peer did not answer in time. abort() can already reach finishClosed()
    // through onDisconnected(); the second call then finds the state Closed and does nothing.
    connect(&closeTimer_, &QTimer::timeout, this, [this] {
        if (socket_) {
            socket_->abort();
        }
        finishClosed();
    });
}

WebSocketClient::~WebSocketClient() {
    if (QSslSocket* const socket = socket_.data()) {
        // From here on no socket signal may reach this object, as abort() below can emit some
        // while it is being destroyed.
        socket->disconnect(this);
        if (closeSent_ && socket->bytesToWrite() > 0 &&
            socket->state() != QAbstractSocket::UnconnectedState) {
            letCloseFrameOut(socket, options_.closeTimeout);
        } else {
            socket->abort();
        }
    }
    if (!failure_) {
        failure_.emplace(WebSocketErrorKind::Cancelled, QStringLiteral("connection released"));
    }
    // receive() hands out queued messages before it looks at the state, so a leftover one would
    // keep a waiter from failing.
    incoming_.clear();
    state_ = State::Closed;
    // Waiters resume now, while the object is still whole, and fail.
    Q_EMIT changed();
}

QString WebSocketClient::protocol() const {
    // A refused response is stored too, so having a response does not by itself mean a protocol
    // was agreed.
    if (!handshakeDone_ || !response_) {
        return {};
    }
    return QString::fromLatin1(response_->header("Sec-WebSocket-Protocol").value_or(QByteArray()));
}

QCoro::Task<void> WebSocketClient::open(QUrl url, QStringList protocols) {
    if (state_ != State::Idle) {
        throw WebSocketError(WebSocketErrorKind::NotOpen, QStringLiteral("a connection can be opened once"));
    }
    const QString scheme = url.scheme();
    const bool secure = scheme == QLatin1String("wss");
    if ((!secure && scheme != QLatin1String("ws")) || url.host().isEmpty()) {
        throw WebSocketError(WebSocketErrorKind::InvalidRequest, QStringLiteral("not a ws or wss URL"));
    }
    for (const QString& protocol : std::as_const(protocols)) {
        if (!WebSocketHandshake::isValidProtocol(protocol)) {
            // The value itself stays out of the message: it may hold a credential.
            throw WebSocketError(WebSocketErrorKind::InvalidRequest,
                                 QStringLiteral("subprotocol is not a token"));
        }
    }
    handshake_.emplace(url, protocols, WebSocketHandshake::randomKey());
    // Set before connecting, because onConnected() and the failure handlers ignore signals that
    // arrive in Idle.
    state_ = State::Connecting;

    auto* socket = new QSslSocket(this);
    socket_ = socket;
    if (options_.tls) {
        socket->setSslConfiguration(*options_.tls);
    }
    connect(socket, &QIODevice::readyRead, this, &WebSocketClient::onReadyRead);
    connect(socket, &QIODevice::bytesWritten, this, &WebSocketClient::onBytesWritten);
    connect(socket, &QAbstractSocket::errorOccurred, this, &WebSocketClient::onSocketError);
    connect(socket, &QAbstractSocket::disconnected, this, &WebSocketClient::onDisconnected);
    if (secure) {
        // For wss the request must wait for the TLS handshake; the connected signal comes earlier,
        // when only TCP is up.
        connect(socket, &QSslSocket::encrypted, this, &WebSocketClient::onConnected);
        socket->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(443)));
    } else {
        connect(socket, &QAbstractSocket::connected, this, &WebSocketClient::onConnected);
        socket->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
    }

    while (state_ == State::Connecting) {
        co_await waitForChange();
    }
    // Tests the handshake and not the state: the server may open and close again before this
    // coroutine resumes. open() then still succeeds, and receive() returns any queued messages
    // before it reports the close.
    if (!handshakeDone_) {
        throw failure_.value_or(WebSocketError(WebSocketErrorKind::Other, QStringLiteral("opening failed")));
    }
}

QCoro::Task<void> WebSocketClient::sendText(QString text) {
    co_await sendFrame(WebSocketOpcode::Text, text.toUtf8());
}

QCoro::Task<void> WebSocketClient::sendBinary(QByteArray bytes) {
    co_await sendFrame(WebSocketOpcode::Binary, std::move(bytes));
}

QCoro::Task<void> WebSocketClient::sendPing(QByteArray payload) {
    // The protocol limits control frames to 125 bytes of payload, so a longer ping is refused
    // before anything is queued.
    if (payload.size() > 125) {
        throw WebSocketError(WebSocketErrorKind::InvalidRequest,
                             QStringLiteral("ping payload above 125 bytes"));
    }
    co_await sendFrame(WebSocketOpcode::Ping, std::move(payload));
}

// Sends one frame and returns once the socket has written its last byte, which does not mean that
// the peer has received it. Throws at once unless the connection is open.
QCoro::Task<void> WebSocketClient::sendFrame(WebSocketOpcode opcode, QByteArray payload) {
    if (state_ != State::Open) {
        throw failure_.value_or(
            WebSocketError(WebSocketErrorKind::NotOpen, QStringLiteral("connection not open")));
    }
    // The target is a position in the whole outgoing stream: with 500 bytes queued so far, a
    // 110-byte frame gives 610, and frames queued later do not move it.
    const qint64 target = writeFrame(opcode, payload);
    // Binary sends put off reading the answers to them; a text or ping frame ends that, so its
    // answer is read without delay.
    if (opcode == WebSocketOpcode::Binary && options_.answerHold.count() > 0) {
        holdAnswers();
    } else {
        releaseAnswers();
    }
    // Hand the frame to the system now rather than on the next write notification: a small frame
    // is then written (and counted) before this returns, and the send costs no round through the
    // event loop. Live audio sends one every 100 ms on the main thread.
    if (QSslSocket* const socket = socket_.get()) {
        socket->flush();
    }
    // The flush can run onBytesWritten() before it returns. A frame written in full counts as sent
    // even if the connection has ended since.
    if (bytesWritten_ >= target) {
        co_return;
    }
    // Written bytes wake the waiters only while a send waits for them: a frame the flush wrote at once
    // costs no round through the event loop for the receive loop to find nothing new.
    const SendWait wait(sendersWaiting_);
    while (bytesWritten_ < target) {
        // Closing does not end the wait, since frames queued ahead of the close frame still go
        // out.
        if (state_ == State::Closed) {
            throw failure_.value_or(
                WebSocketError(WebSocketErrorKind::Other, QStringLiteral("connection ended")));
        }
        co_await waitForChange();
    }
}

QCoro::Task<WebSocketMessage> WebSocketClient::receive() {
    for (;;) {
        // The queue comes before the state, so messages that arrived ahead of the server's close
        // are still delivered. While connecting, the call simply waits.
        if (!incoming_.empty()) {
            WebSocketMessage message = std::move(incoming_.front());
            incoming_.pop_front();
            co_return message;
        }
        if (state_ == State::Idle) {
            throw WebSocketError(WebSocketErrorKind::NotOpen, QStringLiteral("connection not open"));
        }
        if (state_ == State::Closing || state_ == State::Closed) {
            throw failure_.value_or(
                WebSocketError(WebSocketErrorKind::Other, QStringLiteral("connection ended")));
        }
        co_await waitForChange();
    }
}

// Starts the closing handshake and returns without waiting for its end. Only the first call
// counts; later ones change neither the code nor the failure.
void WebSocketClient::close(quint16 code, const QString& reason) {
    switch (state_) {
    case State::Idle:
        closeCode_ = code;
        failure_.emplace(WebSocketErrorKind::Closed, QStringLiteral("closed before opening"), code);
        state_ = State::Closed;
        notify();
        return;
    case State::Connecting:
        closeCode_ = code;
        // No close frame can be sent before the handshake is done, so the connection is just
        // dropped.
        fail(WebSocketError(WebSocketErrorKind::Closed, QStringLiteral("closed during the opening handshake"),
                            code));
        return;
    case State::Open:
        // Brings the read mark back to one byte; otherwise the peer's short close answer could sit
        // unread.
        releaseAnswers();
        writeFrame(WebSocketOpcode::Close, WebSocketFrameWriter::closePayload(code, closeReason(reason)));
        closeSent_ = true;
        closeCode_ = code;
        failure_.emplace(WebSocketErrorKind::Closed, QStringLiteral("closed by the client"), code);
        // Unread messages are given up here: from now on receive() throws, and handle() drops
        // messages that still arrive.
        incoming_.clear();
        state_ = State::Closing;
        // Limits how long the client waits for the peer's close frame or the end of the
        // connection.
        closeTimer_.start();
        notify();
        return;
    case State::Closing:
    case State::Closed:
        return;
    }
}

void WebSocketClient::abort() {
    // Recorded before the socket is aborted: that can run onDisconnected(), whose ConnectionReset
    // would otherwise become the failure.
    if (!failure_) {
        failure_.emplace(WebSocketErrorKind::Cancelled, QStringLiteral("aborted by the client"));
    }
    incoming_.clear();
    closeTimer_.stop();
    if (socket_) {
        socket_->abort();
    }
    // onDisconnected() may have set Closed and notified during the abort above.
    if (state_ != State::Closed) {
        state_ = State::Closed;
        notify();
    }
}

QCoro::Task<void> WebSocketClient::waitForChange() {
    // Resumes on any change, so callers loop around it and test their own condition.
    co_await qCoro(this, &WebSocketClient::changed);
}

void WebSocketClient::onConnected() {
    if (state_ != State::Connecting || !socket_) {
        return;
    }
    const QByteArray request = handshake_->request();
    socket_->write(request);
    // The request shows up in bytesWritten_ as well. If a 200-byte request were not counted here,
    // a first frame of 100 bytes would get target 100 and look sent at once.
    bytesQueued_ += request.size();
}

void WebSocketClient::onReadyRead() {
    if (!socket_) {
        return;
    }
    switch (state_) {
    case State::Connecting:
        readHandshake();
        break;
    case State::Open:
    case State::Closing:
        readFrames();
        break;
    case State::Idle:
    case State::Closed:
        // Bytes that arrive after the end are thrown away so they do not pile up in the socket.
        socket_->readAll();
        break;
    }
}

// Collects the response head, possibly over several reads, and opens the connection once it is
// complete and accepted.
void WebSocketClient::readHandshake() {
    headBuffer_ += socket_->readAll();
    const qsizetype end = headBuffer_.indexOf("\r\n\r\n");
    // A terminator beyond the limit counts as too long, as does a buffer that outgrows the limit
    // without one. A shorter incomplete head waits for the next read.
    if (end < 0 || end > options_.maxResponseHead) {
        if (headBuffer_.size() > options_.maxResponseHead) {
            fail(WebSocketError(WebSocketErrorKind::HandshakeInvalid,
                                QStringLiteral("response head too long")));
        }
        return;
    }
    const std::optional<HttpResponseHead> head =
        HttpResponseHead::parse(QByteArrayView(headBuffer_).first(end));
    if (!head) {
        fail(WebSocketError(WebSocketErrorKind::HandshakeInvalid, QStringLiteral("malformed response head")));
        return;
    }
    // Kept before the status is checked, so it holds a refusing response too.
    response_ = head;
    if (head->statusCode != 101) {
        fail(WebSocketError(WebSocketErrorKind::HandshakeRefused,
                            QStringLiteral("HTTP %1").arg(head->statusCode), std::nullopt, head));
        return;
    }
    if (const std::optional<QString> problem = handshake_->problemWith(*head)) {
        fail(WebSocketError(WebSocketErrorKind::HandshakeInvalid, *problem));
        return;
    }
    // The server may send frames right behind the head, in the same read. Skipping the four bytes
    // of the blank line leaves those frames, which the reader must get before any newer bytes.
    const QByteArray rest = headBuffer_.mid(end + 4);
    headBuffer_.clear();
    handshakeDone_ = true;
    state_ = State::Open;
    // Only queues the wake-up, so the frames below are handled before open() resumes.
    notify();
    reader_.append(rest);
    readFrames();
}

// Feeds the reader and handles each complete frame or message; a partial one stays in the reader
// until more bytes come.
void WebSocketClient::readFrames() {
    if (socket_) {
        reader_.append(socket_->readAll());
    }
    if (holding_) {
        // Read what a send let through; what comes next waits for the next one again.
        setReadLowWater(WebSocketClientOptions::heldReadBytes);
    }
    // The state is tested again for every item, because handling one can end the connection;
    // whatever follows a close frame is left unhandled.
    while (state_ == State::Open || state_ == State::Closing) {
        std::optional<WebSocketIncoming> incoming = reader_.next();
        if (!incoming) {
            break;
        }
        handle(std::move(*incoming));
    }
    if (const auto fault = reader_.fault(); fault && state_ != State::Closed) {
        // Failing the connection: say why, then drop it.
        const quint16 code = closeCodeFor(*fault);
        // When close() has already sent a close frame no second one goes out, and the code and
        // failure it recorded stay.
        if (!closeSent_) {
            writeFrame(WebSocketOpcode::Close, WebSocketFrameWriter::closePayload(code));
            closeSent_ = true;
            closeCode_ = code;
        }
        if (!failure_) {
            failure_.emplace(kindFor(*fault), QStringLiteral("peer broke the framing rules"), closeCode_);
        }
        // After a framing fault unread messages are dropped, whereas a regular close by the server
        // leaves them for receive().
        incoming_.clear();
        closeTimer_.stop();
        // Set before disconnecting, so onDisconnected() does not take this for a dropped
        // connection.
        state_ = State::Closed;
        if (QSslSocket* socket = socket_.get()) {
            // abort() would discard the close frame just queued; this lets it go out first.
            socket->disconnectFromHost();
        }
        notify();
    }
}

void WebSocketClient::handle(WebSocketIncoming incoming) {
    if (auto* message = std::get_if<WebSocketMessage>(&incoming.item)) {
        if (state_ == State::Open) {
            incoming_.push_back(std::move(*message));
            notify();
        }
    } else if (auto* ping = std::get_if<WebSocketIncoming::Ping>(&incoming.item)) {
        // Once a close frame has been sent no further frame may follow it, so pings in Closing go
        // unanswered.
        if (state_ == State::Open) {
            writeFrame(WebSocketOpcode::Pong, ping->payload);
        }
    } else if (auto* pong = std::get_if<WebSocketIncoming::Pong>(&incoming.item)) {
        // Slots run inside the read loop; one that calls close() or abort() takes effect before
        // the next frame.
        Q_EMIT pongReceived(pong->payload);
    } else if (auto* close = std::get_if<WebSocketIncoming::Close>(&incoming.item)) {
        handlePeerClose(*close);
    }
}

// Handles the server's close, whether it starts the closing or answers ours. In the second case
// the code, the sent frame and the failure from close() all stay as they are.
void WebSocketClient::handlePeerClose(const WebSocketIncoming::Close& close) {
    if (!closeCode_) {
        // Stands for a close frame without a code. It is only recorded: the answer below then has
        // an empty payload, because this code may not be sent.
        closeCode_ = close.code.value_or(WebSocketCloseStatus::noStatusReceived);
    }
    if (!closeSent_) {
        writeFrame(WebSocketOpcode::Close,
                   close.code ? WebSocketFrameWriter::closePayload(*close.code) : QByteArray());
        closeSent_ = true;
    }
    if (!failure_) {
        failure_.emplace(WebSocketErrorKind::Closed, QStringLiteral("closed by the server"), closeCode_);
    }
    closeTimer_.stop();
    state_ = State::Closed;
    if (QSslSocket* socket = socket_.get()) {
        socket->disconnectFromHost();
    }
    notify();
}

void WebSocketClient::onBytesWritten(qint64 bytes) {
    bytesWritten_ += bytes;
    // The count is kept for every write, but waiters are woken only when a send depends on it.
    if (sendersWaiting_ > 0) {
        notify();
    }
}

void WebSocketClient::onSocketError(QAbstractSocket::SocketError error) {
    // While closing, an error such as the peer hanging up is an accepted end, and the failure set
    // by close() stays.
    if (state_ == State::Closing) {
        finishClosed();
        return;
    }
    if (state_ == State::Closed || state_ == State::Idle) {
        return;
    }
    // A remote hang-up gives an error first and a disconnect after it; by then the state is Closed
    // and onDisconnected() does nothing.
    fail(WebSocketError(kindFor(error), socket_ ? socket_->errorString() : QString()));
}

void WebSocketClient::onDisconnected() {
    if (state_ == State::Closing) {
        finishClosed();
        return;
    }
    // Catches a connection that ends without a preceding socket error.
    if (state_ == State::Connecting || state_ == State::Open) {
        fail(WebSocketError(WebSocketErrorKind::ConnectionReset, QStringLiteral("connection dropped")));
    }
}

// Queues one masked frame and returns the stream position of its end, for comparison with
// bytesWritten_. It does not check the state; callers do.
qint64 WebSocketClient::writeFrame(WebSocketOpcode opcode, QByteArrayView payload) {
    const QByteArray frame =
        WebSocketFrameWriter::encode(opcode, payload, WebSocketFrameWriter::randomMask());
    if (socket_) {
        socket_->write(frame);
    }
    bytesQueued_ += frame.size();
    return bytesQueued_;
}

void WebSocketClient::holdAnswers() {
    // Restarts a running timer, so the hold ends answerHold after the latest binary send, not
    // after the first.
    holdTimer_.start();
    holding_ = true;
    // What arrived since the last send is read on this turn: the system reports it readable once the
    // low-water mark is down to a byte, and reading it raises the mark again.
    int waiting = 0;
    // With 300 bytes waiting the mark drops to 1 and they are read now; with none waiting, or when
    // the query fails, it goes straight to heldReadBytes.
    const qintptr descriptor = systemSocket();
    if (descriptor >= 0 && ::ioctl(static_cast<int>(descriptor), FIONREAD, &waiting) != 0) {
        waiting = 0;
    }
    setReadLowWater(waiting > 0 ? 1 : WebSocketClientOptions::heldReadBytes);
}

void WebSocketClient::releaseAnswers() {
    holdTimer_.stop();
    if (!holding_) {
        return;
    }
    // Cleared so that the next readFrames() does not raise the mark again.
    holding_ = false;
    setReadLowWater(1);
}

// Until this many bytes have arrived the system does not report the socket readable, so small
// answers gather instead of each waking the event loop.
void WebSocketClient::setReadLowWater(int bytes) {
    if (const qintptr descriptor = systemSocket(); descriptor >= 0) {
        // Only a hint: where the system refuses it, everything is simply read at once as before.
        ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof(bytes));
    }
}

qintptr WebSocketClient::systemSocket() const {
    const QSslSocket* const socket = socket_.get();
    // Before the connection is up and once it is closing there is nothing to tune; callers take -1
    // as a sign to skip the system call.
    if (socket == nullptr || socket->state() != QAbstractSocket::ConnectedState) {
        return -1;
    }
    // A TLS socket reads through a plain one of its own and answers with that one's descriptor.
    return socket->socketDescriptor();
}

// Ends the connection at once, without a close frame. The first failure wins, and calls after the
// end do nothing.
void WebSocketClient::fail(WebSocketError error) {
    if (state_ == State::Closed) {
        return;
    }
    if (!failure_) {
        failure_.emplace(std::move(error));
    }
    closeTimer_.stop();
    // Must precede the abort: the signals it emits come back to handlers that ignore a Closed
    // connection.
    state_ = State::Closed;
    if (socket_) {
        socket_->abort();
    }
    notify();
}

// Completes a close that close() began, which has already set the failure. Time-out, socket error
// and disconnect can all lead here; only the first of them notifies.
void WebSocketClient::finishClosed() {
    closeTimer_.stop();
    if (state_ != State::Closed) {
        state_ = State::Closed;
        notify();
    }
}

void WebSocketClient::notify() {
    // Waiters are resumed from the event loop, never from inside a socket
    // handler, so a resumed coroutine may call back into this object freely.
    if (notifyPending_) {
        return;
    }
    notifyPending_ = true;
    // With this object as the context, a call still queued when the client is destroyed is
    // dropped.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset before emitting, so a change made by a resumed coroutine queues a new wake-up
            // instead of being lost.
            notifyPending_ = false;
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

} // namespace corvel
