#include "api/APIHTTPExchange.h"

#include "foundation/AsyncResult.h"
#include "foundation/OffThread.h"
#include "foundation/SystemClock.h"
#include "foundation/TaskHandle.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace corvel {

namespace {

// What the cancellation callback and the reply's handlers share with the awaiting coroutine.
struct ExchangeState {
    bool cancelled = false;
    bool deadlinePassed = false;
    bool refusalBodyTooLarge = false;
    QPointer<QNetworkReply> reply;
};

// The exchange awaits each reply to its end, so a reply is normally finished here. One still running
// belongs to a frame being torn down: only its `finished` receivers (the awaiter's resumption) are
// dropped before the abort. The network manager's own connections stay, since they carry the abort
// to the connection, which a disconnect() of everything would leave open.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply == nullptr) {
            return;
        }
        if (reply->isRunning()) {
            QObject::disconnect(reply, &QNetworkReply::finished, nullptr, nullptr);
            reply->abort();
        }
        reply->deleteLater();
    }
};

APINetworkError deadlineError() {
    return APINetworkError(QNetworkReply::TimeoutError,
                           QStringLiteral("The request took too long to finish."), true);
}

// Marks the exchange late once its deadline passes and aborts the hop in flight, at a later turn so
// the exchange never resumes on the stack of whoever moved the clock.
QCoro::Task<void> expireAfter(std::shared_ptr<const AsyncClock> clock, double seconds,
                              std::shared_ptr<ExchangeState> state, CancellationToken stop) {
    co_await clock->sleep(seconds, stop);
    state->deadlinePassed = true;
    if (QNetworkReply* const running = state->reply.data(); running != nullptr && running->isRunning()) {
        APIHTTPExchange::abortSoon(*running);
    }
}

// Watches one exchange's deadline; the watch ends with the exchange.
class DeadlineWatch {
public:
    DeadlineWatch(const std::optional<APIHTTPExchange::Deadline>& deadline,
                  const std::shared_ptr<ExchangeState>& state) {
        if (!deadline) {
            return;
        }
        std::shared_ptr<const AsyncClock> clock = deadline->clock;
        if (!clock) {
            static const auto systemClock = std::make_shared<const SystemClock>();
            clock = systemClock;
        }
        watch_ = TaskHandle<void>::start(
            [clock = std::move(clock), seconds = deadline->seconds, state](CancellationToken stop) {
                return expireAfter(clock, seconds, state, std::move(stop));
            });
    }
    DeadlineWatch(const DeadlineWatch&) = delete;
    DeadlineWatch& operator=(const DeadlineWatch&) = delete;
    ~DeadlineWatch() { watch_.cancel(); }

private:
    TaskHandle<void> watch_;
};

// Resumes at a later turn of the event loop, once what is due (timers, input) had its turn.
QCoro::Task<void> nextTurn() {
    AsyncResult<void> turn;
    QTimer::singleShot(0, QCoreApplication::instance(), [turn]() mutable { turn.setValue(); });
    co_await turn;
}

// Memory for a body of `size` bytes, made and written once on a pool thread. The main thread then
// copies the body into it without writing a fresh page: a page fault there takes the process's
// memory map, which another thread freeing a large block (the last pull's 50 MB, say) can hold for
// longer than a frame.
QCoro::Task<QByteArray> preparedBody(qsizetype size) {
    auto job = [size] { return QByteArray(size, '\0'); };
    co_return co_await OffThread::onPool(QThreadPool::globalInstance(), std::move(job));
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isWebScheme(const QUrl& url) {
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

void removeHeaders(QList<QPair<QByteArray, QByteArray>>& headers,
                   std::initializer_list<QByteArrayView> names) {
    headers.removeIf([names](const QPair<QByteArray, QByteArray>& header) {
        for (const QByteArrayView name : names) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    });
}

} // namespace

QNetworkRequest APIHTTPExchange::buildRequest(const Options& options) {
    QNetworkRequest request(options.url);
    request.setTransferTimeout(options.timeoutMs);
    // Every redirect is decided by `redirectHop`, one hop at a time.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QList<QPair<QByteArray, QByteArray>> headers = options.headers;
    if (!options.withCredentials) {
        removeHeaders(headers, {"Authorization", "Cookie"});
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    return request;
}

QNetworkReply* APIHTTPExchange::send(QNetworkAccessManager& session, const Options& options) {
    const QNetworkRequest request = buildRequest(options);
    return options.body ? session.sendCustomRequest(request, options.method, *options.body)
                        : session.sendCustomRequest(request, options.method);
}

std::optional<APIHTTPExchange::Options>
APIHTTPExchange::redirectHop(const Options& sent, const QUrl& origin, int status,
                             const std::optional<QByteArray>& location) {
    if (sent.redirects == Redirects::refuse || !isRedirectStatus(status) || !location ||
        location->isEmpty()) {
        return std::nullopt;
    }
    const QUrl reference(QString::fromUtf8(*location), QUrl::StrictMode);
    if (!reference.isValid()) {
        return std::nullopt;
    }
    const QUrl target = sent.url.resolved(reference).adjusted(QUrl::RemoveFragment);
    const bool downgrade =
        sent.url.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http");
    if (!target.isValid() || target.host().isEmpty() || !isWebScheme(target) || downgrade ||
        !target.userInfo().isEmpty()) {
        return std::nullopt;
    }

    Options next = sent;
    next.url = target;
    const bool becomesGet = sent.method != "HEAD" &&
                            (status == 303 || ((status == 301 || status == 302) && sent.method == "POST"));
    if (becomesGet) {
        next.method = "GET";
        next.body.reset();
        removeHeaders(next.headers, {"Content-Type", "Content-Length"});
    }
    if (!isSameOrigin(target, origin)) {
        if (next.body) {
            return std::nullopt;
        }
        next.withCredentials = false;
    }
    return next;
}

std::optional<int> APIHTTPExchange::effectivePort(const QUrl& url) {
    if (url.port() != -1) {
        return url.port();
    }
    if (url.scheme() == QLatin1String("https")) {
        return 443;
    }
    if (url.scheme() == QLatin1String("http")) {
        return 80;
    }
    return std::nullopt;
}

bool APIHTTPExchange::isSameOrigin(const QUrl& lhs, const QUrl& rhs) {
    return lhs.scheme() == rhs.scheme() && lhs.host(QUrl::FullyEncoded) == rhs.host(QUrl::FullyEncoded) &&
           effectivePort(lhs) == effectivePort(rhs);
}

void APIHTTPExchange::abortSoon(QNetworkReply& reply) {
    QMetaObject::invokeMethod(
        &reply,
        [&reply] {
            if (reply.isRunning() && reply.error() == QNetworkReply::NoError) {
                reply.abort();
            }
        },
        Qt::QueuedConnection);
}

std::optional<int> APIHTTPExchange::statusOf(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return std::nullopt;
    }
    return status.toInt();
}

std::optional<APINetworkError> APIHTTPExchange::failureOf(const QNetworkReply& reply, bool hasStatus) {
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        return APINetworkError(error, QStringLiteral("The request timed out."), true);
    }
    if (isTransportFailure(error, hasStatus)) {
        return APINetworkError(error, reply.errorString(), false);
    }
    return std::nullopt;
}

bool APIHTTPExchange::isTransportFailure(QNetworkReply::NetworkError error, bool hasStatus) {
    if (error == QNetworkReply::NoError) {
        return false;
    }
    if (!hasStatus) {
        return true;
    }
    // With a status line, only a connection lost before the body ended leaves no usable answer.
    const int code = static_cast<int>(error);
    return code > 0 && code < 100;
}

QCoro::Task<APIHTTPResponse> APIHTTPExchange::run(QPointer<QNetworkAccessManager> session, Options options,
                                                  CancellationToken cancellation) {
    const auto state = std::make_shared<ExchangeState>();
    // Aborting completes the reply, which resumes this coroutine: never do that on the stack of
    // whoever cancelled.
    const CancellationToken::Registration registration = cancellation.onCancel([state, session] {
        if (session.isNull()) {
            return;
        }
        QMetaObject::invokeMethod(
            session.data(),
            [state] {
                QNetworkReply* const running = state->reply.data();
                if (running != nullptr && running->isRunning()) {
                    state->cancelled = true;
                    running->abort();
                }
            },
            Qt::QueuedConnection);
    });

    const DeadlineWatch deadlineWatch(options.deadline, state);
    const QUrl origin = options.url;
    Options hop = std::move(options);
    for (int followed = 0;; ++followed) {
        cancellation.throwIfCancelled();
        if (state->deadlinePassed) {
            throw deadlineError();
        }
        if (session.isNull()) {
            throw APINetworkError(QNetworkReply::UnknownNetworkError,
                                  QStringLiteral("The network session is gone."), false);
        }
        std::unique_ptr<QNetworkReply, ReplyDeleter> reply(send(*session, hop));
        QNetworkReply* const raw = reply.get();
        state->reply = raw;
        state->refusalBodyTooLarge = false;
        QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, state] {
            const std::optional<int> status = statusOf(*raw);
            const bool refusal = status && (*status < 200 || *status > 299);
            if (refusal && raw->bytesAvailable() > kRefusalBodyCap && !state->refusalBodyTooLarge) {
                state->refusalBodyTooLarge = true;
                APIHTTPExchange::abortSoon(*raw);
            }
        });

        if (raw->isRunning()) {
            co_await raw;
        }
        if (state->cancelled) {
            throw CancellationError();
        }
        if (state->deadlinePassed) {
            throw deadlineError();
        }

        APIHTTPResponse response;
        response.statusCode = statusOf(*raw);
        response.refusalBodyTooLarge = state->refusalBodyTooLarge;
        if (!response.refusalBodyTooLarge) {
            if (std::optional<APINetworkError> failure = failureOf(*raw, response.statusCode.has_value())) {
                throw *failure;
            }
        }
        response.headers = raw->rawHeaderPairs();
        if (!response.refusalBodyTooLarge) {
            const qint64 size = raw->bytesAvailable();
            if (size <= kInlineReadLimit) {
                response.body = raw->readAll();
            } else {
                // Read a slice per turn of the event loop into memory made elsewhere, so the loop
                // keeps turning and the main thread neither maps nor faults in the body's pages.
                QCoro::Task<QByteArray> preparing = preparedBody(size);
                QByteArray body = co_await std::move(preparing);
                qint64 filled = 0;
                while (true) {
                    cancellation.throwIfCancelled();
                    if (state->deadlinePassed) {
                        throw deadlineError();
                    }
                    if (state->reply.isNull()) {
                        // Deleted with its network manager meanwhile.
                        (void)reply.release();
                        throw APINetworkError(QNetworkReply::UnknownNetworkError,
                                              QStringLiteral("The network session is gone."), false);
                    }
                    const qint64 got = raw->read(body.data() + filled, std::min(kReadSlice, size - filled));
                    if (got <= 0) {
                        break;
                    }
                    filled += got;
                    if (filled == size) {
                        break;
                    }
                    co_await nextTurn();
                }
                body.truncate(filled);
                response.body = std::move(body);
            }
            reply.reset();
        }
        if (response.statusCode && followed < kMaxRedirects) {
            if (std::optional<Options> next =
                    redirectHop(hop, origin, *response.statusCode, response.header("Location"))) {
                hop = std::move(*next);
                continue;
            }
        }
        co_return response;
    }
}

} // namespace corvel
