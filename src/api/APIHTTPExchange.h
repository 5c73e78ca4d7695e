#pragma once

#include "api/APIHTTPResponse.h"
#include "api/APINetworkError.h"
#include "foundation/AsyncClock.h"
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

#include <memory>
#include <optional>

namespace corvel {

// One HTTP exchange on the shared network session, awaited on the main thread.
//
// - Every request has an idle time-out: when no byte moves for that long the exchange fails with
//   `APINetworkError` (timedOut), never with a cancellation.
// - A request given a deadline also fails that way once the whole exchange, redirects and body
//   included, has taken that long, however steadily bytes arrive: a service that answers a byte a
//   second never times out idle, and would otherwise hold its caller (a sync) for good.
// - The caller's cancellation aborts the exchange and ends it with `CancellationError`.
// - Redirects are followed hop by hop here, not by Qt, so that each hop is decided by
//   `redirectHop`: credentials never leave the request's own origin and a body is never re-sent
//   to another one. A redirect that is not followed is itself the answer. Requests that must see
//   the redirect refuse all.
// - The body of a refusal (a status outside 2xx) is read up to a cap; past it reading stops.
class APIHTTPExchange {
public:
    enum class Redirects { follow, refuse };

    // The longest a whole exchange may take, measured on `clock` (the system clock when none).
    struct Deadline {
        std::shared_ptr<const AsyncClock> clock;
        double seconds = kDefaultDeadlineSeconds;
    };

    struct Options {
        QByteArray method = "GET";
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
        std::optional<QByteArray> body;
        Redirects redirects = Redirects::follow;
        int timeoutMs = kDefaultTimeoutMs;
        // None: only the idle time-out ends a slow exchange.
        std::optional<Deadline> deadline;
        // False once a redirect led to another origin: no "Authorization" header and no cookies,
        // for this hop and every later one, also when a later hop comes back.
        bool withCredentials = true;
    };

    static constexpr int kDefaultTimeoutMs = 60000;
    // Generous: a full workspace pull of many megabytes on a slow link still fits.
    static constexpr double kDefaultDeadlineSeconds = 600.0;
    static constexpr qint64 kRefusalBodyCap = 1024 * 1024;
    // A body up to this size is read out of its reply at once; a larger one at most a slice per turn
    // of the event loop, into memory a pool thread made for it.
    static constexpr qint64 kInlineReadLimit = 256 * 1024;
    static constexpr qint64 kReadSlice = 256 * 1024;
    // Redirects followed for one request; the answer after the last one is the 3xx itself.
    static constexpr int kMaxRedirects = 16;

    // Throws `APINetworkError` when no answer arrives and `CancellationError` when cancelled.
    static QCoro::Task<APIHTTPResponse> run(QPointer<QNetworkAccessManager> session, Options options,
                                            CancellationToken cancellation);

    static QNetworkRequest buildRequest(const Options& options);
    // Sends `options` on `session` as one hop, without following any redirect.
    static QNetworkReply* send(QNetworkAccessManager& session, const Options& options);
    // Aborts `reply` at the next turn, so it can be asked from inside its own readyRead (where an
    // abort makes Qt report the end twice); a reply that ended or met its own error by then is left
    // to end by itself.
    static void abortSoon(QNetworkReply& reply);

    // The request to send next when the hop `sent` (of a request first sent to `origin`) was
    // answered with `status` and the "Location" value `location`; none when that answer stands.
    //
    // 301, 302, 303, 307 and 308 with a usable http(s) Location are followed, except where that
    // would re-send a body to another origin or step down from https to http. A 303, and a 301 or
    // 302 to a POST, turn into a GET without body (HEAD stays HEAD); 307 and 308 keep method and
    // body. A hop to another origin goes without credentials.
    static std::optional<Options> redirectHop(const Options& sent, const QUrl& origin, int status,
                                              const std::optional<QByteArray>& location);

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
