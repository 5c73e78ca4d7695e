#pragma once

#include "api/APIHTTPResponse.h"
#include "api/APINetworkError.h"
#include "foundation/CancellationToken.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QPointer>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace corvel {

// One HTTP exchange on the shared network session, awaited on the main thread.
//
// - Every request has an idle time-out: when no byte moves for that long the exchange fails with
//   `APINetworkError` (timedOut), never with a cancellation.
// - The caller's cancellation aborts the exchange and ends it with `CancellationError`.
// - Redirects are followed only within the request's own origin, so headers such as
//   "Authorization" never reach another host; a redirect elsewhere ends the exchange with the
//   refused location in the response. Requests that must see the redirect itself refuse all.
// - The body of a refusal (a status outside 2xx) is read up to a cap; past it reading stops.
class APIHTTPExchange {
public:
    enum class Redirects { sameOrigin, refuse };

    struct Options {
        QByteArray method = "GET";
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
        std::optional<QByteArray> body;
        Redirects redirects = Redirects::sameOrigin;
        int timeoutMs = kDefaultTimeoutMs;
    };

    static constexpr int kDefaultTimeoutMs = 60000;
    static constexpr qint64 kRefusalBodyCap = 1024 * 1024;

    // Throws `APINetworkError` when no answer arrives and `CancellationError` when cancelled.
    static QCoro::Task<APIHTTPResponse> run(QPointer<QNetworkAccessManager> session, Options options,
                                            CancellationToken cancellation);

    static QNetworkRequest buildRequest(const Options& options);
    // Same scheme, host and effective port, compared as exact text.
    static bool isSameOrigin(const QUrl& lhs, const QUrl& rhs);
    // The explicit port, else 443 for "https", 80 for "http", else none.
    static std::optional<int> effectivePort(const QUrl& url);
    // The HTTP status of `reply`; none before its head arrived or when the answer was not HTTP.
    static std::optional<int> statusOf(const QNetworkReply& reply);
    // The failure below HTTP that ended `reply` (its idle time-out or a transport failure); none
    // when an answer arrived.
    static std::optional<APINetworkError> failureOf(const QNetworkReply& reply, bool hasStatus);
    // Whether an exchange that ended with `error` failed below HTTP (no usable answer), given
    // whether a status line arrived. Qt reports refusals such as 400 or 407 as errors of their
    // own; with a status line they are answers, not transport failures.
    static bool isTransportFailure(QNetworkReply::NetworkError error, bool hasStatus);
};

} // namespace corvel
