#pragma once

#include "api/APIConfiguration.h"
#include "api/APIDecodingError.h"
#include "api/APIError.h"
#include "api/APIHTTPExchange.h"
#include "api/APIHTTPResponse.h"
#include "api/APIRequest.h"
#include "foundation/AppLogger.h"
#include "foundation/CancellationToken.h"
#include "foundation/OffThread.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace corvel {

// The one request pipeline of the service client: build the request, send it, turn a failure into
// an `APIError`, decode the answer. It never retries.
class APIPipeline {
public:
    struct Context {
        APIConfiguration configuration;
        QPointer<QNetworkAccessManager> session;
        int timeoutMs = APIHTTPExchange::kDefaultTimeoutMs;
        // Every exchange but the assistant's streams, which keep their own limits.
        APIHTTPExchange::Deadline deadline;
    };

    // Sends the request and returns the answer whatever its status. A transport failure is logged
    // and thrown as `APIError::transport`; an unwritable body as `APIEncodingError`, unsent. A
    // request that must see the redirect itself passes `Redirects::refuse`.
    static QCoro::Task<APIHTTPResponse>
    perform(Context context, APIRequest request, CancellationToken cancellation,
            APIHTTPExchange::Redirects redirects = APIHTTPExchange::Redirects::follow);
    // `perform`, then `throwIfError`: the body of a 2xx answer.
    static QCoro::Task<QByteArray> performChecked(Context context, APIRequest request,
                                                  CancellationToken cancellation);

    // Returns for a 2xx HTTP answer; otherwise logs and throws the service's error (its error
    // envelope), or `malformedResponse` when there is none.
    static void throwIfError(const APIHTTPResponse& response, const QString& path);

    // Decodes a record from a 2xx body; a body that does not decode is logged and thrown as
    // `malformedResponse` naming the path. A record that can read its body's bytes directly (a
    // workspace pull) tries that first and leaves any body it is unsure of to `fromJson`.
    template <class T>
    static T decode(const QByteArray& body, const QString& path) {
        try {
            if constexpr (requires { T::fromJsonBytes(body); }) {
                if (std::optional<T> read = T::fromJsonBytes(body)) {
                    return std::move(*read);
                }
            }
            return T::fromJson(parseJson(body));
        } catch (const APIDecodingError& error) {
            const QString shownPath = loggablePath(path);
            AppLogger::network().error(QStringLiteral("Could not decode ") + QLatin1String(T::kTypeName) +
                                       QStringLiteral(" from ") + shownPath + QStringLiteral(": ") +
                                       error.description());
            throw APIError::malformedResponse(shownPath + QStringLiteral(": ") + error.description());
        }
    }

    // Bodies up to this size decode on the calling thread; larger ones (a full workspace pull, a
    // long meeting's note) take long enough to stall the interface, so they decode on a pool thread.
    static constexpr qsizetype kInlineDecodeLimit = 256 * 1024;

    // `decode`, awaited: the main thread keeps turning while a large body decodes elsewhere.
    template <class T>
    static QCoro::Task<T> decodeAnswer(QByteArray body, QString path) {
        if (body.size() <= kInlineDecodeLimit) {
            co_return decode<T>(body, path);
        }
        auto job = [body = std::move(body), path] { return decode<T>(body, path); };
        co_return co_await OffThread::onPool(QThreadPool::globalInstance(), std::move(job));
    }

    // The JSON value of a body; throws `APIDecodingError` when the body is not JSON.
    static QJsonValue parseJson(const QByteArray& body);
    // Serialises a body object compactly; throws `APIEncodingError` for non-finite numbers.
    static QByteArray serialise(const QJsonObject& body);
    // The raw text of "error"."code" of an error body, when it has one.
    static std::optional<QString> rawErrorCode(const QByteArray& body);
    // A request path as log lines and messages show it: without its query, which may carry state.
    static QString loggablePath(const QString& path);
    // The string escaped as one URL path segment: letters, marks, digits and "-._~" stay.
    static QString pathEscaped(const QString& segment);
    // `pathEscaped`, refusing an empty identifier, "." and ".." before anything is sent.
    static QString requiredPathSegment(const QString& identifier, const QString& what);
};

} // namespace corvel
