#include "api/APIHTTPExchange.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>

#include <memory>

namespace corvel {

namespace {

struct ExchangeFlags {
    bool cancelled = false;
    std::optional<QUrl> refusedRedirect;
    bool refusalBodyTooLarge = false;
};

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply != nullptr) {
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    }
};

} // namespace

QNetworkRequest APIHTTPExchange::buildRequest(const Options& options) {
    QNetworkRequest request(options.url);
    request.setTransferTimeout(options.timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         options.redirects == Redirects::refuse
                             ? QNetworkRequest::ManualRedirectPolicy
                             : QNetworkRequest::UserVerifiedRedirectPolicy);
    for (const auto& [name, value] : options.headers) {
        request.setRawHeader(name, value);
    }
    return request;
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
    cancellation.throwIfCancelled();
    if (session.isNull()) {
        throw APINetworkError(QNetworkReply::UnknownNetworkError,
                              QStringLiteral("The network session is gone."), false);
    }
    const QNetworkRequest request = buildRequest(options);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        options.body ? session->sendCustomRequest(request, options.method, *options.body)
                     : session->sendCustomRequest(request, options.method));
    QNetworkReply* const raw = reply.get();
    const auto flags = std::make_shared<ExchangeFlags>();

    QObject::connect(raw, &QNetworkReply::redirected, raw,
                     [raw, flags, origin = options.url](const QUrl& target) {
                         if (isSameOrigin(origin, target)) {
                             Q_EMIT raw->redirectAllowed();
                             return;
                         }
                         flags->refusedRedirect = target;
                         raw->abort();
                     });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, flags] {
        const std::optional<int> status = statusOf(*raw);
        const bool refusal = status && (*status < 200 || *status > 299);
        if (refusal && raw->bytesAvailable() > kRefusalBodyCap && !flags->refusalBodyTooLarge) {
            flags->refusalBodyTooLarge = true;
            raw->abort();
        }
    });
    // Aborting completes the reply, which resumes this coroutine: never do that on the stack of
    // whoever cancelled.
    const CancellationToken::Registration registration =
        cancellation.onCancel([flags, target = QPointer<QNetworkReply>(raw)] {
            QMetaObject::invokeMethod(
                target.data(),
                [flags, target] {
                    if (target && target->isRunning()) {
                        flags->cancelled = true;
                        target->abort();
                    }
                },
                Qt::QueuedConnection);
        });

    if (raw->isRunning()) {
        co_await raw;
    }
    if (flags->cancelled) {
        throw CancellationError();
    }

    APIHTTPResponse response;
    response.statusCode = statusOf(*raw);
    response.refusedRedirect = flags->refusedRedirect;
    response.refusalBodyTooLarge = flags->refusalBodyTooLarge;
    if (!response.refusedRedirect && !response.refusalBodyTooLarge) {
        if (std::optional<APINetworkError> failure = failureOf(*raw, response.statusCode.has_value())) {
            throw *failure;
        }
    }
    response.headers = raw->rawHeaderPairs();
    if (!response.refusedRedirect && !response.refusalBodyTooLarge) {
        response.body = raw->readAll();
    }
    co_return response;
}

} // namespace corvel
