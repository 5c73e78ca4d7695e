/*
 * Carries a request from its parts to a checked answer. `perform` builds headers and body, awaits
 * the exchange and turns a network failure into an `APIError`; `performChecked` adds the status
 * check and hands back the body. `throwIfError` reads a refusal's body through `parseJson` and
 * throws the service's error. The methods keep no state between calls: what a request needs
 * arrives in its context and arguments.
 */
#include "api/APIPipeline.h"

#include "api/APIErrorEnvelope.h"
#include "api/APIJSONValue.h"
#include "api/APINetworkError.h"

#include <QJsonArray>
#include <QJsonObject>

namespace corvel {

QJsonValue APIPipeline::parseJson(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        throw APIDecodingError(QStringLiteral("The given data was not valid JSON (") + error.errorString() +
                               QStringLiteral(" at offset ") + QString::number(error.offset) +
                               QStringLiteral(")."));
    }
    // A parsed document holds either an object or an array, so whatever is not an object can be
    // returned as an array.
    if (document.isObject()) {
        return document.object();
    }
    return document.array();
}

QByteArray APIPipeline::serialise(const QJsonObject& body) {
    // Must run before the conversion: JSON has no NaN or infinity, and Qt would write null in
    // their place, so the service would get a changed value.
    APIJSONValue::requireFinite(body);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

std::optional<QString> APIPipeline::rawErrorCode(const QByteArray& body) {
    try {
        // `toObject` gives an empty object for any other kind of value, so a body such as `[]` or
        // `{"error": "x"}` falls through the chain to no code instead of failing.
        const QJsonValue code = parseJson(body)
                                    .toObject()
                                    .value(QStringLiteral("error"))
                                    .toObject()
                                    .value(QStringLiteral("code"));
        if (code.isString()) {
            return code.toString();
        }
    } catch (const APIDecodingError&) {
    }
    return std::nullopt;
}

QString APIPipeline::loggablePath(const QString& path) {
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    return query < 0 ? path : path.left(query);
}

// Works on whole code points, so a surrogate pair is classified and encoded as one character. "a
// b/é" becomes "a%20b%2Fé". A percent sign is escaped too, so text that is already escaped would
// be escaped twice: "%20" turns into "%2520".
QString APIPipeline::pathEscaped(const QString& segment) {
    QString out;
    out.reserve(segment.size());
    const QList<uint> codePoints = segment.toUcs4();
    for (const uint codePoint : codePoints) {
        const auto category = QChar::category(static_cast<char32_t>(codePoint));
        // The two range tests rely on the order of `QChar::Category`, where marks and numbers are
        // neighbours and the letters form a block of their own.
        const bool keep = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other) ||
                          (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other) ||
                          codePoint == '-' || codePoint == '.' || codePoint == '_' || codePoint == '~';
        const QString text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoint), 1);
        if (keep) {
            out.append(text);
            continue;
        }
        out.append(QString::fromLatin1(text.toUtf8().toPercentEncoding()));
    }
    return out;
}

// Dots pass through `pathEscaped` unchanged, which is why "." and ".." need a check of their own;
// `what` names the identifier in the error text.
QString APIPipeline::requiredPathSegment(const QString& identifier, const QString& what) {
    if (identifier.isEmpty()) {
        throw APIError::malformedResponse(QStringLiteral("Refused to send a request with an empty ") + what +
                                          QStringLiteral("."));
    }
    // A dot segment would be resolved away before sending ("devices/.." is the API root).
    if (identifier == u"." || identifier == u"..") {
        throw APIError::malformedResponse(QStringLiteral("Refused to send a request with the ") + what +
                                          QStringLiteral(" \"") + identifier + QStringLiteral("\"."));
    }
    return pathEscaped(identifier);
}

// Context, request and token are taken by value so that the coroutine owns them while it is
// suspended; references could outlive the caller's objects.
QCoro::Task<APIHTTPResponse> APIPipeline::perform(Context context, APIRequest request,
                                                  CancellationToken cancellation,
                                                  APIHTTPExchange::Redirects redirects) {
    APIHTTPExchange::Options options;
    options.method = request.method;
    options.url = context.configuration.url(request.path);
    options.timeoutMs = context.timeoutMs;
    options.deadline = context.deadline;
    options.redirects = redirects;
    options.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    if (request.accessToken) {
        options.headers.append(
            qMakePair(QByteArray("Authorization"), QByteArray("Bearer " + request.accessToken->toUtf8())));
    }
    if (request.body) {
        options.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        // Stands outside the `try` below, so an encoding error reaches the caller as it is, before
        // anything is sent.
        options.body = serialise(*request.body);
    }
    try {
        co_return co_await APIHTTPExchange::run(context.session, options, cancellation);
    } catch (const APINetworkError& error) {
        AppLogger::network().error(QString::fromLatin1(request.method) + QLatin1Char(' ') +
                                   loggablePath(request.path) + QStringLiteral(" transport failure: ") +
                                   error.description());
        throw APIError::transport(error.description());
    }
}

QCoro::Task<QByteArray> APIPipeline::performChecked(Context context, APIRequest request,
                                                    CancellationToken cancellation) {
    // Copied before `request` is moved into `perform`, because the status check still needs the
    // path afterwards.
    const QString path = request.path;
    const APIHTTPResponse response = co_await perform(std::move(context), std::move(request), cancellation);
    throwIfError(response, path);
    co_return response.body;
}

void APIPipeline::throwIfError(const APIHTTPResponse& response, const QString& path) {
    const QString shownPath = loggablePath(path);
    const Logger log = AppLogger::network();
    if (!response.statusCode) {
        throw APIError::malformedResponse(QStringLiteral("Response was not HTTP."));
    }
    const int status = *response.statusCode;
    // Tested before the body is looked at, so a 204 with an empty body passes, while a redirect
    // that was not followed, such as 302, goes on to the error handling.
    if (status >= 200 && status <= 299) {
        return;
    }
    const QString statusText = QString::number(status);
    if (response.refusalBodyTooLarge) {
        log.error(shownPath + QStringLiteral(" HTTP ") + statusText +
                  QStringLiteral(" with an error body over 1 MiB"));
        throw APIError::malformedResponse(QStringLiteral("HTTP ") + statusText +
                                          QStringLiteral(" with an error body over 1 MiB."));
    }
    std::optional<APIErrorEnvelope> envelope;
    // Text that is not JSON and JSON without the envelope's shape both end in this handler.
    try {
        envelope = APIErrorEnvelope::fromJson(parseJson(response.body));
    } catch (const APIDecodingError&) {
        log.error(shownPath + QStringLiteral(" HTTP ") + statusText +
                  QStringLiteral(" with no error envelope at all"));
        throw APIError::malformedResponse(QStringLiteral("HTTP ") + statusText +
                                          QStringLiteral(" without an error envelope."));
    }
    QString codeText = apiErrorCodeRawValue(envelope->error.code);
    // An unlisted code such as "new_code" is logged as "unknown(new_code)". The raw text goes to
    // the log line alone; the thrown error is built from the envelope.
    if (envelope->error.code == APIErrorCode::unknown) {
        if (const std::optional<QString> raw = rawErrorCode(response.body)) {
            codeText = QStringLiteral("unknown(") + *raw + QLatin1Char(')');
        }
    }
    log.error(shownPath + QStringLiteral(" refused: HTTP ") + statusText + QStringLiteral(" code=") +
              codeText + QStringLiteral(" server_message=") + envelope->error.message);
    throw envelope->apiError();
}

} // namespace corvel
