/*
 * Runs one HTTP/1.1 request over a socket of its own and turns the bytes that come back into a
 * response. The coroutine `run` starts an `ExchangeThread`, whose body calls the blocking `send`;
 * `send` drives a `Connection`, which writes the head and body and feeds what arrives to a
 * `ResponseReader`. The worker and the coroutine meet in `Shared`: the stop flag goes one way, the
 * result the other, and a mutex decides between completing the result and abandoning it. Inside
 * `Connection` the first outcome stands, and it ends the event loop.
 */
#include "api/APIUploadExchange.h"

#include "api/APINetworkError.h"
#include "foundation/AsyncResult.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>
#include <mutex>

namespace corvel {

namespace {

// How often the exchange looks at its stop flag and its idle clock.
constexpr int kPollMs = 20;
// The most the socket's own buffer holds of the body at a time: the body is never copied whole.
constexpr qint64 kWritePiece = 1024 * 1024;
// An answer's head longer than this is no answer.
constexpr qsizetype kHeadCap = 64 * 1024;

// The last argument marks the error as a time-out; the other network errors built here pass false.
APINetworkError timedOut() {
    return APINetworkError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."), true);
}

// Lets a socket failure be reported with the `QNetworkReply` codes that `APINetworkError` carries.
// Socket errors not listed here become `UnknownNetworkError`.
QNetworkReply::NetworkError networkErrorOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::TemporaryError:
        return QNetworkReply::TemporaryNetworkFailureError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// Builds everything up to and including the blank line that ends the head. The body is left out,
// so that it can be written from the caller's buffer without being joined to the head.
QByteArray requestHead(const APIUploadExchange::Request& request) {
    const QUrl& url = request.url;
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    // A request line needs a target, so a URL without a path asks for "/". With the query "a=1"
    // the target becomes "/?a=1".
    if (target.isEmpty()) {
        target = "/";
    }
    if (url.hasQuery()) {
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    // `port()` is -1 when the URL names none. The scheme's own port is left out of Host as well,
    // so an https URL with port 443 sends the bare host, and one with 8443 sends the host followed
    // by ":8443".
    const bool defaultPort = url.port() == -1 ||
                             (url.scheme() == QLatin1String("http") && url.port() == 80) ||
                             (url.scheme() == QLatin1String("https") && url.port() == 443);
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // Only an IPv6 address holds a colon at this point. Without the brackets its last group could
    // not be told from a port.
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    if (!defaultPort) {
        host += ':' + QByteArray::number(url.port());
    }
    QByteArray head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : request.headers) {
        head += name + ": " + value + "\r\n";
    }
    // The length is sent even for an empty body, as 0. "Connection: close" asks the server to
    // close after its answer, which is how an answer without a length of its own finds its end.
    head += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\nConnection: close\r\n\r\n";
    return head;
}

// One exchange on the calling thread, driven by an event loop of its own: connect (and encrypt),
// write the head and the body a piece at a time as the socket drains, read the answer.
class Connection {
public:
    // Keeps references only, so the request and the stop flag must outlive the connection. The
    // reader is told of a HEAD request because such an answer may announce a length and still
    // carry no body.
    Connection(const APIUploadExchange::Request& request, const std::atomic<bool>& stop)
        : request_(request)
        , stop_(stop)
        , reader_(request.method == "HEAD") {}

    // Serves for one call: `sent_`, `reader_` and `outcome_` are not reset. Every handler runs on
    // this thread from within the loop, so the members need no lock.
    APIHTTPResponse run() {
        const bool encrypted = request_.url.scheme() == QLatin1String("https");
        // Declared before the loop and the timer, so it is destroyed after them.
        std::unique_ptr<QTcpSocket> socket =
            encrypted ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
        socket_ = socket.get();
        QEventLoop loop;
        loop_ = &loop;
        QTimer poll;
        poll.setInterval(kPollMs);
        QObject::connect(&poll, &QTimer::timeout, &loop, [this] { check(); });
        if (encrypted) {
            auto* ssl = static_cast<QSslSocket*>(socket_);
            // Over TLS the head waits for the end of the handshake; plain `connected` comes before
            // it.
            QObject::connect(ssl, &QSslSocket::encrypted, &loop, [this] { startWriting(); });
            // Encrypted bytes leaving for the network count as movement too, so a slow link does
            // not look idle while data is still draining.
            QObject::connect(ssl, &QSslSocket::encryptedBytesWritten, &loop,
                             [this](qint64) { progressed(); });
        } else {
            QObject::connect(socket_, &QTcpSocket::connected, &loop, [this] { startWriting(); });
        }
        QObject::connect(socket_, &QTcpSocket::bytesWritten, &loop, [this](qint64) {
            progressed();
            topUp();
        });
        QObject::connect(socket_, &QTcpSocket::readyRead, &loop, [this] { readAnswer(); });
        QObject::connect(socket_, &QTcpSocket::disconnected, &loop, [this] { connectionEnded(); });
        QObject::connect(socket_, &QTcpSocket::errorOccurred, &loop,
                         [this](QAbstractSocket::SocketError error) { failed(error); });

        // Started before connecting, so time spent looking up the host and connecting counts
        // against the idle limit.
        idle_.start();
        poll.start();
        const quint16 port = static_cast<quint16>(request_.url.port(encrypted ? 443 : 80));
        if (encrypted) {
            static_cast<QSslSocket*>(socket_)->connectToHostEncrypted(request_.url.host(), port);
        } else {
            socket_->connectToHost(request_.url.host(), port);
        }
        // A connection attempt may fail before the loop runs. `quit` has no effect on a loop not
        // yet started, and `finish` ignores later outcomes, so entering the loop then would never
        // end.
        if (!outcome_) {
            loop.exec();
        }
        poll.stop();
        // Nothing more is heard from the socket: aborting it reports a disconnection of its own.
        QObject::disconnect(socket_, nullptr, &loop, nullptr);
        // Drops whatever of the body is still unsent, as happens when the answer came early or the
        // exchange was stopped.
        socket_->abort();
        // An outcome holds either an error or a response, so without an error the response can be
        // read unchecked.
        if (outcome_->error) {
            std::rethrow_exception(outcome_->error);
        }
        return *outcome_->response;
    }

private:
    // Exactly one of the two is set. The callers that pass `reader_.response()` first check
    // `isComplete()`, without which it would be empty.
    struct Outcome {
        std::optional<APIHTTPResponse> response;
        std::exception_ptr error;
    };

    // The first outcome wins. One event can bring several signals, such as an error followed by a
    // disconnection, and the later ones must not replace what was decided.
    void finish(Outcome outcome) {
        if (outcome_) {
            return;
        }
        outcome_ = std::move(outcome);
        loop_->quit();
    }

    void fail(std::exception_ptr error) { finish(Outcome{std::nullopt, std::move(error)}); }

    // Runs on every tick of the poll timer, since the stop flag is set from another thread and
    // sends this loop no event. A stop is noticed within about 20 ms and goes before a time-out
    // found on the same tick. A `timeoutMs` of 0 or less turns the time-out off.
    void check() {
        if (stop_.load()) {
            fail(std::make_exception_ptr(CancellationError()));
        } else if (request_.timeoutMs > 0 && idle_.hasExpired(request_.timeoutMs)) {
            fail(std::make_exception_ptr(timedOut()));
        }
    }

    void progressed() { idle_.restart(); }

    // Called once, when the connection can carry data. The head is queued before the first piece
    // of the body, which keeps them in order.
    void startWriting() {
        progressed();
        socket_->write(requestHead(request_));
        topUp();
    }

    // Hands the socket the next pieces of the body while its buffer is short of one piece.
    void topUp() {
        // `bytesWritten` calls this again as the buffer drains, so the loop need not wait. A body
        // of 2.5 MiB goes in as pieces of 1, 1 and 0.5 MiB when each write takes all it is given.
        // The test of `outcome_` stops the writing once a write has led to a failure.
        const qint64 size = request_.body.size();
        while (sent_ < size && socket_->bytesToWrite() < kWritePiece && !outcome_) {
            const qint64 length = std::min(kWritePiece, size - sent_);
            const qint64 taken = socket_->write(request_.body.constData() + sent_, length);
            // Nothing was taken, so `sent_` stays put and a later `bytesWritten` tries again from
            // the same byte.
            if (taken <= 0) {
                return;
            }
            sent_ += taken;
        }
    }

    // What the socket holds, while it is still open to reading.
    void takeBuffered() {
        if (socket_->isOpen() && socket_->bytesAvailable() > 0) {
            reader_.add(socket_->readAll());
        }
    }

    void readAnswer() {
        progressed();
        takeBuffered();
        // An answer may be whole while the body is still being sent; the exchange ends there
        // without sending the rest.
        if (reader_.isComplete()) {
            finish(Outcome{reader_.response(), nullptr});
        }
    }

    // The last bytes are taken before `end()`, because an answer framed by the connection's end is
    // declared whole with what the reader holds by then. One that is short of its announced length
    // or its last chunk stays incomplete and becomes a lost connection.
    void connectionEnded() {
        takeBuffered();
        reader_.end();
        if (reader_.isComplete()) {
            finish(Outcome{reader_.response(), nullptr});
            return;
        }
        fail(std::make_exception_ptr(APINetworkError(QNetworkReply::RemoteHostClosedError,
                                                     QStringLiteral("The network connection was lost."),
                                                     false)));
    }

    void failed(QAbstractSocket::SocketError error) {
        // The peer closing is the normal end of an exchange that asked for "Connection: close", so
        // it is judged by what arrived and not taken as a failure at once.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            connectionEnded();
            return;
        }
        // A service may answer before it has read the whole body and reset the connection: the
        // answer that came whole stands.
        takeBuffered();
        // `end()` is not called here: after such an error, a body that runs until the connection's
        // end cannot be known to be whole.
        if (reader_.isComplete()) {
            finish(Outcome{reader_.response(), nullptr});
            return;
        }
        fail(std::make_exception_ptr(APINetworkError(networkErrorOf(error), socket_->errorString(), false)));
    }

    const APIUploadExchange::Request& request_;
    const std::atomic<bool>& stop_;
    APIUploadExchange::ResponseReader reader_;
    // This and `loop_` point at locals of `run()` and are valid only while it runs.
    QTcpSocket* socket_ = nullptr;
    QEventLoop* loop_ = nullptr;
    // Time since bytes last moved in either direction, or since the start of the exchange.
    QElapsedTimer idle_;
    // Body bytes handed to the socket, which may still be waiting in its buffer; the head is not
    // counted.
    qint64 sent_ = 0;
    std::optional<Outcome> outcome_;
};

// What the exchange's thread and the awaiting coroutine share. An abandoned coroutine is never
// resumed: the thread completes the result only while someone still waits for it.
struct Shared {
    // Set by a cancellation or by the end of the awaiting frame, and polled by the exchange. It is
    // atomic because it is used without the mutex.
    std::atomic<bool> stop{false};
    // Guards `abandoned` together with the completion of `result`, so that the thread cannot
    // complete the result while the frame is giving it up.
    std::mutex mutex;
    bool abandoned = false;
    AsyncResult<APIHTTPResponse> result;
};

// The exchange's thread, stopped and joined when the awaiting frame ends, however it ends.
class ExchangeThread {
public:
    // The thread's function owns the request and a share of `Shared`, so neither depends on the
    // coroutine's own variables.
    ExchangeThread(std::shared_ptr<Shared> shared, APIUploadExchange::Request request)
        : shared_(shared) {
        thread_.reset(QThread::create([shared, sent = std::move(request)] {
            std::optional<APIHTTPResponse> response;
            std::exception_ptr error;
            try {
                // Whatever `send` throws is caught and carried to the awaiting side through the
                // result; an exception must not leave the thread's function.
                response = APIUploadExchange::send(sent, shared->stop);
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard lock(shared->mutex);
            if (shared->abandoned) {
                return;
            }
            if (error) {
                shared->result.setError(error);
            } else {
                shared->result.setValue(std::move(*response));
            }
        }));
        thread_->setObjectName(QStringLiteral("api-upload"));
        thread_->start();
    }
    ExchangeThread(const ExchangeThread&) = delete;
    ExchangeThread& operator=(const ExchangeThread&) = delete;
    ~ExchangeThread() {
        {
            // Under the lock the thread has either completed the result already or will find
            // `abandoned` set. Marking this before the stop flag matters: the stop makes `send`
            // throw, and that error must not be delivered to a frame that is going away.
            const std::lock_guard lock(shared_->mutex);
            shared_->abandoned = !shared_->result.isDone();
        }
        shared_->stop.store(true);
        // Blocks the destroying thread until the exchange has noticed the flag, normally one poll
        // interval at most. The `QThread` must have finished before `thread_` deletes it.
        thread_->wait();
    }

private:
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QThread> thread_;
};

// An interim answer is followed by another head on the same connection. 101 is left out because it
// is itself the final answer to the request.
bool isInformational(int status) {
    return status >= 100 && status <= 199 && status != 101;
}

} // namespace

QCoro::Task<APIHTTPResponse> APIUploadExchange::run(Request request, CancellationToken cancellation) {
    // Checked before anything is started, so a request already cancelled opens no connection.
    cancellation.throwIfCancelled();
    const auto shared = std::make_shared<Shared>();
    // Only raises the flag. `send` then throws `CancellationError` on its own thread, and the
    // error reaches the caller through the result. The callback holds its own share of `Shared`.
    const CancellationToken::Registration registration =
        cancellation.onCancel([shared] { shared->stop.store(true); });
    // Declared last, so it is destroyed first: the thread is joined while the registration still
    // exists.
    const ExchangeThread thread(shared, std::move(request));
    co_return co_await shared->result.take();
}

APIHTTPResponse APIUploadExchange::send(const Request& request, const std::atomic<bool>& stop) {
    Connection connection(request, stop);
    return connection.run();
}

// Takes pieces cut at any point; what cannot be read yet waits in `pending_`. Bytes that come
// after the answer is complete are ignored.
void APIUploadExchange::ResponseReader::add(const QByteArray& bytes) {
    if (complete_ || bytes.isEmpty()) {
        return;
    }
    pending_ += bytes;
    // Goes round again after each interim head, so a 100 and the final 200 arriving in one piece
    // are both read here.
    while (!complete_ && !headRead_) {
        if (!parseHead()) {
            return;
        }
    }
    if (!complete_) {
        takeBody();
    }
}

void APIUploadExchange::ResponseReader::end() {
    ended_ = true;
    // Only a body without a length or chunks is made whole by the end. The other framings know how
    // much is missing and stay incomplete.
    if (!complete_ && headRead_ && framing_ == Framing::untilEnd) {
        takeBody();
        complete_ = true;
    }
}

std::optional<APIHTTPResponse> APIUploadExchange::ResponseReader::response() const {
    if (!complete_) {
        return std::nullopt;
    }
    return response_;
}

// Reads the head once it is all in; false while it is not. An informational answer is skipped.
bool APIUploadExchange::ResponseReader::parseHead() {
    const qsizetype end = pending_.indexOf("\r\n\r\n");
    if (end < 0) {
        // The start is compared as far as it has come: "HT" may still grow into "HTTP/" and waits,
        // while "ABC" cannot and ends the reading at once.
        if (pending_.size() > kHeadCap ||
            (!pending_.isEmpty() && !QByteArray("HTTP/").startsWith(pending_.left(5)))) {
            // Not an HTTP answer: what came is the whole of it.
            response_ = APIHTTPResponse();
            complete_ = true;
        }
        return false;
    }
    const QList<QByteArray> lines = pending_.left(end).split('\n');
    // The 4 bytes are the blank line's two CRLF pairs. What remains is the start of the body or,
    // after an interim answer, the next head.
    pending_.remove(0, end + 4);
    APIHTTPResponse response;
    const QByteArray statusLine = lines.value(0).trimmed();
    const QList<QByteArray> parts = statusLine.split(' ');
    bool numeric = false;
    // In "HTTP/1.1 404 Not Found" the second part is 404. The words after it are not used and may
    // be missing.
    const int status = parts.value(1).toInt(&numeric);
    if (!statusLine.startsWith("HTTP/1.") || !numeric || status < 100 || status > 999) {
        response_ = APIHTTPResponse();
        complete_ = true;
        return false;
    }
    if (isInformational(status)) {
        return true;
    }
    response.statusCode = status;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The lines were split at the line feed, so trimming also removes the carriage return. A
        // line without a colon, or with nothing before it, is dropped.
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            response.headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
        }
    }
    response_ = std::move(response);
    headRead_ = true;
    const std::optional<QByteArray> transferEncoding = response_.header("Transfer-Encoding");
    const std::optional<QByteArray> contentLength = response_.header("Content-Length");
    bool lengthValid = false;
    const qint64 length = contentLength ? contentLength->toLongLong(&lengthValid) : 0;
    // The order decides. These answers have no body whatever their headers say, and chunked coding
    // goes before a Content-Length. A missing, negative or unreadable length leaves the
    // connection's end as the only mark.
    if (answersHead_ || status == 204 || status == 304) {
        framing_ = Framing::none;
        complete_ = true;
    } else if (transferEncoding && transferEncoding->toLower().contains("chunked")) {
        framing_ = Framing::chunked;
    } else if (contentLength && lengthValid && length >= 0) {
        framing_ = Framing::length;
        remaining_ = length;
        // With a length of 0 no further bytes are due, so the answer is complete with its head.
        complete_ = length == 0;
    } else {
        framing_ = Framing::untilEnd;
    }
    return true;
}

void APIUploadExchange::ResponseReader::takeBody() {
    switch (framing_) {
    case Framing::none:
        complete_ = true;
        return;
    case Framing::length: {
        // With 10 bytes announced and 4 here, 6 remain. If 8 come next, 6 are taken, the body is
        // complete and 2 are left over.
        const qint64 taken = std::min<qint64>(remaining_, pending_.size());
        response_.body += pending_.left(taken);
        pending_.remove(0, taken);
        remaining_ -= taken;
        complete_ = remaining_ == 0;
        break;
    }
    case Framing::untilEnd:
        response_.body += pending_;
        pending_.clear();
        break;
    case Framing::chunked:
        takeChunkedBody();
        break;
    }
    // Checked after the bytes were added, so the body may pass the cap for a moment; one of
    // exactly the cap's size is kept whole.
    if (response_.body.size() > APIHTTPExchange::kRefusalBodyCap) {
        capReached();
    }
}

// Moves between three states: a size line, the chunk's data with its CRLF, and the trailer.
// "5\r\nhello\r\n0\r\n\r\n" gives the body "hello": size 5, five bytes, then size 0, which opens
// the trailer, whose empty line completes the answer. It may return at any point and goes on from
// the same state at the next call.
void APIUploadExchange::ResponseReader::takeChunkedBody() {
    while (!complete_) {
        if (awaitingChunkSize_ || inTrailer_) {
            const qsizetype lineEnd = pending_.indexOf("\r\n");
            if (lineEnd < 0) {
                return;
            }
            const QByteArray line = pending_.left(lineEnd);
            pending_.remove(0, lineEnd + 2);
            if (inTrailer_) {
                // Trailer fields are read and dropped; the first empty line ends the body.
                complete_ = line.isEmpty();
                continue;
            }
            bool valid = false;
            // The size is hexadecimal and may be followed by extensions after a semicolon, so
            // "1A;x=y" means 26 bytes.
            const qint64 size = line.split(';').value(0).trimmed().toLongLong(&valid, 16);
            if (!valid || size < 0) {
                // A body that cannot be framed ends the answer as it stands.
                complete_ = true;
                return;
            }
            if (size == 0) {
                inTrailer_ = true;
                continue;
            }
            remaining_ = size;
            awaitingChunkSize_ = false;
            continue;
        }
        // The chunk's data, then its closing CRLF.
        const qint64 taken = std::min<qint64>(remaining_, pending_.size());
        response_.body += pending_.left(taken);
        pending_.remove(0, taken);
        remaining_ -= taken;
        // The data may be in while its CRLF is not. `remaining_` is then 0 and
        // `awaitingChunkSize_` still false, so the next call takes no data and only looks for the
        // two bytes.
        if (remaining_ > 0 || pending_.size() < 2) {
            return;
        }
        pending_.remove(0, 2);
        awaitingChunkSize_ = true;
    }
}

// A body past the cap is not read further: a refusal's is dropped, as the network manager's
// exchange does; an answer's stands cut, which its decoding refuses.
void APIUploadExchange::ResponseReader::capReached() {
    if (!response_.isSuccess()) {
        response_.refusalBodyTooLarge = true;
        response_.body.clear();
    } else {
        response_.body.truncate(APIHTTPExchange::kRefusalBodyCap);
    }
    // Counts as complete so that the connection ends the exchange and aborts the socket while the
    // server may still be sending.
    complete_ = true;
}

} // namespace corvel
