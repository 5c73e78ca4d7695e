/*
 * Carries out the service's operations over HTTP. Most methods build an `APIRequest` and hand it
 * to `send` or `withoutResult`, which run it through `APIPipeline::performChecked` with the shared
 * `context_`; `send` then decodes the body. The connector redirect, audio ranges, chunk uploads
 * and assistant streams deal with their exchange directly, because they need a status, headers,
 * another transport or a running stream. Ids and provider names are checked before they enter a
 * path, so a refused one sends nothing. A client may be destroyed while an operation runs, so code
 * after an await must not touch its members.
 */
#include "api/LiveCorvelAPIClient.h"

#include "api/APIAssistantStreamProducer.h"
#include "api/APIConnectorDestinationList.h"
#include "api/APIConnectorList.h"
#include "api/APIDecodingError.h"
#include "api/APIDeviceList.h"
#include "api/APIEncodingError.h"
#include "api/APIJSONValue.h"
#include "api/APIJsonReader.h"
#include "api/APIRecordingUploadOffsetConflict.h"
#include "api/APIUploadExchange.h"
#include "foundation/Text.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace corvel {

namespace {

const QByteArray kGet = QByteArrayLiteral("GET");
const QByteArray kPost = QByteArrayLiteral("POST");
const QByteArray kDelete = QByteArrayLiteral("DELETE");
const QByteArray kPut = QByteArrayLiteral("PUT");
// Given to `throwIfError` in place of the real path of a chunk upload. The upload URL is itself
// the permission to write, so it is kept out of what error handling receives.
const QString kChunkUploadPath = QStringLiteral("recording-repair-upload");

// Any JSON object, its members dropped: the answer a dismissal must carry.
struct AnyJSONObject {
    static constexpr const char* kTypeName = "APIJSONObject";
    static AnyJSONObject fromJson(const QJsonValue& json, const QString& path = {}) {
        // Called for its check alone: what it throws for an unsuitable body fails the operation,
        // and the value it returns is dropped.
        APIJSONValue::objectFromJson(json, path);
        return {};
    }
};

// The body of a 409 offset conflict: {"error": {"received_bytes": N, ...}}.
struct ConflictEnvelope {
    APIRecordingUploadOffset error;
    static ConflictEnvelope fromJson(const QJsonValue& json, const QString& path = {}) {
        return ConflictEnvelope{
            APIJsonReader::object(json, path).record<APIRecordingUploadOffset>(QStringLiteral("error"))};
    }
};

// One lower-case spelling for the client ids, so that the same recording is named alike in the
// body of `preSummary` and in the paths of the status and dismissal requests.
QString lowerUUID(const QUuid& uuid) {
    return text::uuidText(uuid, text::LetterCase::Lower);
}

// Items joined the way a URL-components builder writes them: only what may not appear in a query
// is escaped, and "&" and "=" inside a value so that items stay items.
QString encodedQuery(const QList<QPair<QString, QString>>& items) {
    QUrlQuery query;
    for (const auto& [name, value] : items) {
        QString escapedValue = value;
        // `%` has to be replaced first. Done later, it would escape the percent signs written for
        // the other characters: `a&b` would become `a%2526b` instead of `a%26b`. The plus sign is
        // escaped because form-style query parsers read a bare one as a space.
        escapedValue.replace(QLatin1Char('%'), QStringLiteral("%25"))
            .replace(QLatin1Char('&'), QStringLiteral("%26"))
            .replace(QLatin1Char('#'), QStringLiteral("%23"))
            .replace(QLatin1Char('+'), QStringLiteral("%2B"));
        query.addQueryItem(name, escapedValue);
    }
    // Full encoding takes care of what is left, such as spaces and non-ASCII letters, and keeps
    // the escapes made above: the value `50% & more` ends as `50%25%20%26%20more`.
    return query.query(QUrl::FullyEncoded);
}

} // namespace

// Gathers what the exchanges share into `context_`. The session kept there can be null by the time
// an operation starts, which `streamAssistantEvents` tests for.
LiveCorvelAPIClient::LiveCorvelAPIClient(APIConfiguration configuration, QNetworkAccessManager* session,
                                         int timeoutMs, APIHTTPExchange::Deadline deadline)
    : context_{std::move(configuration), session, timeoutMs, std::move(deadline)} {}

// Resolves the configuration first, then delegates to the constructor above with its default
// timeout and deadline.
LiveCorvelAPIClient::LiveCorvelAPIClient(const std::optional<QVariantMap>& infoDictionary,
                                         QNetworkAccessManager* session)
    : LiveCorvelAPIClient(APIConfiguration::resolvedFromProcess(infoDictionary), session) {}

// An empty `accessToken` option leaves the request without a token, as the `auth/` operations
// need. An empty `body` option is used by the GET and DELETE requests and by `signOutAllDevices`.
APIRequest LiveCorvelAPIClient::request(QString path, QByteArray method, std::optional<QJsonObject> body,
                                        std::optional<QString> accessToken) const {
    return APIRequest{std::move(path), std::move(method), std::move(body), std::move(accessToken)};
}

// Awaits the checked exchange and drops the body, so success means an accepted status, whatever
// the answer contained. `dismissRecording` wants more than that and therefore uses `send`.
QCoro::Task<void> LiveCorvelAPIClient::withoutResult(APIRequest request,
                                                     CancellationToken cancellation) const {
    co_await APIPipeline::performChecked(context_, std::move(request), std::move(cancellation));
}

// The base class's `send` calls this and decodes the bytes that come back, so the `send<T>` calls
// below reach the network through here. The pipeline's task is passed on as it is, without a
// coroutine in between.
QCoro::Task<QByteArray> LiveCorvelAPIClient::sendRequest(APIRequest request,
                                                         CancellationToken cancellation) const {
    return APIPipeline::performChecked(context_, std::move(request), std::move(cancellation));
}

// Accounts and sessions

QCoro::Task<void> LiveCorvelAPIClient::registerAccount(QString email, QString password, QString language,
                                                       CancellationToken cancellation) const {
    // The task can be returned directly: the arguments are copied into the request, and the
    // request is moved into the task, so nothing of this call's frame is needed once it returns.
    // The other methods with fixed paths rely on the same thing.
    return withoutResult(request(QStringLiteral("auth/register"), kPost,
                                 QJsonObject{{QStringLiteral("email"), email},
                                             {QStringLiteral("password"), password},
                                             {QStringLiteral("lang"), language}},
                                 std::nullopt),
                         std::move(cancellation));
}

QCoro::Task<APISessionResponse> LiveCorvelAPIClient::verify(QString token,
                                                            CancellationToken cancellation) const {
    // The token to verify travels in the body; the request has no access token, since a session is
    // what this answer brings.
    return send<APISessionResponse>(request(QStringLiteral("auth/verify"), kPost,
                                            QJsonObject{{QStringLiteral("token"), token}}, std::nullopt),
                                    std::move(cancellation));
}

QCoro::Task<APISessionResponse> LiveCorvelAPIClient::logIn(QString email, QString password,
                                                           APIDeviceInfo device,
                                                           CancellationToken cancellation) const {
    return send<APISessionResponse>(request(QStringLiteral("auth/login"), kPost,
                                            QJsonObject{{QStringLiteral("email"), email},
                                                        {QStringLiteral("password"), password},
                                                        {QStringLiteral("device"), device.toJson()}},
                                            std::nullopt),
                                    std::move(cancellation));
}

QCoro::Task<APIAppleWebSessionResponse>
LiveCorvelAPIClient::exchangeAppleWebCode(QString code, QString state, APIDeviceInfo device,
                                          CancellationToken cancellation) const {
    // The path names the provider here, unlike in `exchangeOAuthCode`, which sends it as a body
    // member, and the answer decodes to a type of its own.
    return send<APIAppleWebSessionResponse>(request(QStringLiteral("auth/oauth/apple/exchange"), kPost,
                                                    QJsonObject{{QStringLiteral("code"), code},
                                                                {QStringLiteral("state"), state},
                                                                {QStringLiteral("device"), device.toJson()}},
                                                    std::nullopt),
                                            std::move(cancellation));
}

QCoro::Task<APISessionResponse> LiveCorvelAPIClient::exchangeOAuthCode(QString provider, QString code,
                                                                       QString state, APIDeviceInfo device,
                                                                       CancellationToken cancellation) const {
    return send<APISessionResponse>(request(QStringLiteral("auth/oauth/exchange"), kPost,
                                            QJsonObject{{QStringLiteral("provider"), provider},
                                                        {QStringLiteral("code"), code},
                                                        {QStringLiteral("state"), state},
                                                        {QStringLiteral("device"), device.toJson()}},
                                            std::nullopt),
                                    std::move(cancellation));
}

QCoro::Task<APISessionResponse> LiveCorvelAPIClient::refresh(QString refreshToken,
                                                             CancellationToken cancellation) const {
    // The refresh token in the body is all the request presents, so this works without a current
    // access token.
    return send<APISessionResponse>(request(QStringLiteral("auth/refresh"), kPost,
                                            QJsonObject{{QStringLiteral("refresh_token"), refreshToken}},
                                            std::nullopt),
                                    std::move(cancellation));
}

QCoro::Task<void> LiveCorvelAPIClient::logOut(QString refreshToken, CancellationToken cancellation) const {
    return withoutResult(request(QStringLiteral("auth/logout"), kPost,
                                 QJsonObject{{QStringLiteral("refresh_token"), refreshToken}}, std::nullopt),
                         std::move(cancellation));
}

QCoro::Task<void> LiveCorvelAPIClient::requestPasswordReset(QString email, QString language,
                                                            CancellationToken cancellation) const {
    // The answer's body is discarded: a caller learns that the request was accepted, or gets the
    // error, and nothing else.
    return withoutResult(
        request(QStringLiteral("auth/password/forgot"), kPost,
                QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("lang"), language}},
                std::nullopt),
        std::move(cancellation));
}

QCoro::Task<APIAccount> LiveCorvelAPIClient::account(QString accessToken,
                                                     CancellationToken cancellation) const {
    return send<APIAccount>(request(QStringLiteral("me"), kGet, std::nullopt, accessToken),
                            std::move(cancellation));
}

QCoro::Task<APIEntitlement> LiveCorvelAPIClient::entitlement(QString accessToken,
                                                             CancellationToken cancellation) const {
    return send<APIEntitlement>(request(QStringLiteral("entitlement"), kGet, std::nullopt, accessToken),
                                std::move(cancellation));
}

// Devices

QCoro::Task<QList<APIDevice>> LiveCorvelAPIClient::devices(QString accessToken,
                                                           CancellationToken cancellation) const {
    APIRequest listing = request(QStringLiteral("devices"), kGet, std::nullopt, accessToken);
    // `APIDeviceList` serves the decoding alone; callers get the plain list. `connectors` and
    // `connectorDestinations` unwrap their answers in the same way.
    const APIDeviceList list = co_await send<APIDeviceList>(std::move(listing), std::move(cancellation));
    co_return list.devices;
}

QCoro::Task<void> LiveCorvelAPIClient::revokeDevice(QString id, QString accessToken,
                                                    CancellationToken cancellation) const {
    // `requiredPathSegment` throws an `APIError` for an id it refuses. As this method is a
    // coroutine, the error is kept in the task and surfaces when the caller awaits it. Without the
    // `co_await` below it would be an ordinary function, and the error would be thrown at the call
    // itself. The other methods that check a segment are coroutines too.
    const QString path =
        QStringLiteral("devices/") + APIPipeline::requiredPathSegment(id, QStringLiteral("device id"));
    co_await withoutResult(request(path, kDelete, std::nullopt, accessToken), std::move(cancellation));
}

QCoro::Task<void> LiveCorvelAPIClient::signOutAllDevices(QString accessToken,
                                                         CancellationToken cancellation) const {
    return withoutResult(request(QStringLiteral("devices/sign-out-all"), kPost, std::nullopt, accessToken),
                         std::move(cancellation));
}

// Connectors

QCoro::Task<QList<APIConnector>> LiveCorvelAPIClient::connectors(QString accessToken,
                                                                 CancellationToken cancellation) const {
    APIRequest listing = request(QStringLiteral("connectors"), kGet, std::nullopt, accessToken);
    const APIConnectorList list =
        co_await send<APIConnectorList>(std::move(listing), std::move(cancellation));
    co_return list.connectors;
}

// Here a redirect is the success: a status from 300 to 399 with a usable Location gives the URL,
// and any other outcome throws. A 200, for example, passes `throwIfError` and is then refused with
// "expected a redirect, got 200".
QCoro::Task<QUrl> LiveCorvelAPIClient::connectorConnectURL(QString provider, QString state,
                                                           QString redirectURI, QString accessToken,
                                                           CancellationToken cancellation) const {
    const QString escaped = APIPipeline::requiredPathSegment(provider, QStringLiteral("connector provider"));
    // Both values go through `encodedQuery`, so an `&` inside the redirect URI stays part of
    // `redirect_uri` instead of starting a third item.
    const QString path =
        QStringLiteral("connectors/") + escaped + QStringLiteral("/connect/start?") +
        encodedQuery({{QStringLiteral("state"), state}, {QStringLiteral("redirect_uri"), redirectURI}});
    // The query carries the flow's state: messages and log lines show the path without it.
    const QString shownPath = APIPipeline::loggablePath(path);
    // Copied before the exchange: the client may be gone when it ends.
    const QUrl apiBase = context_.configuration.url(QString());

    // `perform` rather than `performChecked`, because the wanted answer lies outside 2xx and its
    // status and header are examined below. Redirects are refused so that the Location can be read
    // instead of visited.
    const APIHTTPResponse response =
        co_await APIPipeline::perform(context_, request(path, kGet, std::nullopt, accessToken),
                                      std::move(cancellation), APIHTTPExchange::Redirects::refuse);
    if (!response.statusCode) {
        throw APIError::malformedResponse(shownPath + QStringLiteral(": not an HTTP response"));
    }
    const int status = *response.statusCode;
    if (status < 300 || status > 399) {
        // Comes before the general message so that an error reported by the service keeps its own
        // code; only statuses that are neither an error nor a redirect reach the next throw.
        APIPipeline::throwIfError(response, path);
        throw APIError::malformedResponse(shownPath + QStringLiteral(": expected a redirect, got ") +
                                          QString::number(status));
    }
    const std::optional<QByteArray> location = response.header("Location");
    if (location) {
        // Strict parsing leaves a malformed Location invalid, where QUrl's tolerant mode would try
        // to repair it.
        const QUrl target(QString::fromUtf8(*location), QUrl::StrictMode);
        if (target.isValid() && !location->isEmpty()) {
            // An absolute target comes back as it is; a relative one is completed from the API's
            // base URL, so `/a` takes over its scheme and host.
            co_return apiBase.resolved(target);
        }
    }
    throw APIError::malformedResponse(shownPath + QStringLiteral(": redirect carried no usable Location"));
}

QCoro::Task<APIConnectorConnectResponse>
LiveCorvelAPIClient::completeConnectorConnect(QString provider, QString code, QString state,
                                              QString accessToken, CancellationToken cancellation) const {
    // Checked before the body is built, so a refused provider fails the task without sending the
    // code or the state.
    const QString path = QStringLiteral("connectors/") +
                         APIPipeline::requiredPathSegment(provider, QStringLiteral("connector provider")) +
                         QStringLiteral("/connect/complete");
    const QJsonObject body{{QStringLiteral("code"), code}, {QStringLiteral("state"), state}};
    APIRequest completion = request(path, kPost, body, accessToken);
    co_return co_await send<APIConnectorConnectResponse>(std::move(completion), std::move(cancellation));
}

QCoro::Task<void> LiveCorvelAPIClient::disconnectConnector(QString provider, QString accessToken,
                                                           CancellationToken cancellation) const {
    const QString path = QStringLiteral("connectors/") +
                         APIPipeline::requiredPathSegment(provider, QStringLiteral("connector provider"));
    co_await withoutResult(request(path, kDelete, std::nullopt, accessToken), std::move(cancellation));
}

QCoro::Task<QList<APIConnectorDestination>>
LiveCorvelAPIClient::connectorDestinations(QString provider, std::optional<QString> query,
                                           QString accessToken, CancellationToken cancellation) const {
    QString path = QStringLiteral("connectors/") +
                   APIPipeline::requiredPathSegment(provider, QStringLiteral("connector provider")) +
                   QStringLiteral("/destinations");
    // No query and an empty query give the same request, without a `?`. The text `a&b` gives
    // `?query=a%26b`.
    if (query && !query->isEmpty()) {
        path += QLatin1Char('?') + encodedQuery({{QStringLiteral("query"), *query}});
    }
    const APIConnectorDestinationList list = co_await send<APIConnectorDestinationList>(
        request(path, kGet, std::nullopt, accessToken), std::move(cancellation));
    co_return list.destinations;
}

// Notes, summaries and recordings

QCoro::Task<APINote> LiveCorvelAPIClient::note(QString id, QString accessToken,
                                               CancellationToken cancellation) const {
    const QString path =
        QStringLiteral("notes/") + APIPipeline::requiredPathSegment(id, QStringLiteral("note id"));
    co_return co_await send<APINote>(request(path, kGet, std::nullopt, accessToken), std::move(cancellation));
}

QCoro::Task<APISummary> LiveCorvelAPIClient::createSummary(QString noteID, std::optional<APIQualityTier> tier,
                                                           QString accessToken,
                                                           CancellationToken cancellation) const {
    const QString path = QStringLiteral("notes/") +
                         APIPipeline::requiredPathSegment(noteID, QStringLiteral("note id")) +
                         QStringLiteral("/summary");
    QJsonObject body;
    // Without a tier the body is still sent, as the empty object `{}`: the member is left out
    // rather than set to null.
    if (tier) {
        body.insert(QStringLiteral("tier"), apiQualityTierRawValue(*tier));
    }
    co_return co_await send<APISummary>(request(path, kPost, body, accessToken), std::move(cancellation));
}

QCoro::Task<APIPreSummary> LiveCorvelAPIClient::preSummary(QUuid clientID, QString accessToken,
                                                           CancellationToken cancellation) const {
    return send<APIPreSummary>(request(QStringLiteral("notes/presummary"), kPost,
                                       QJsonObject{{QStringLiteral("client_id"), lowerUUID(clientID)}},
                                       accessToken),
                               std::move(cancellation));
}

QCoro::Task<APIRecordingFinalizationStatus>
LiveCorvelAPIClient::recordingFinalizationStatus(QUuid clientID, QString accessToken,
                                                 CancellationToken cancellation) const {
    // A UUID's text has no character that could split the path, so it needs no
    // `requiredPathSegment`, and this method can return the task directly.
    return send<APIRecordingFinalizationStatus>(
        request(QStringLiteral("recordings/status/") + lowerUUID(clientID), kGet, std::nullopt, accessToken),
        std::move(cancellation));
}

QCoro::Task<void> LiveCorvelAPIClient::dismissRecording(QUuid clientID, QString accessToken,
                                                        CancellationToken cancellation) const {
    APIRequest dismissal =
        request(QStringLiteral("recordings/") + lowerUUID(clientID), kDelete, std::nullopt, accessToken);
    // Decoded instead of passed to `withoutResult`: a 2xx answer whose body is not a JSON object
    // fails the call, so the dismissal does not count as done.
    co_await send<AnyJSONObject>(std::move(dismissal), std::move(cancellation));
}

// Both ends of an HTTP byte range are inclusive, so the last byte is `offset + length - 1`: offset
// 100 and length 50 give `bytes=100-149`. The result is none for a negative offset, a length below
// 1 or an end that does not fit in qint64.
std::optional<QByteArray> LiveCorvelAPIClient::audioRangeHeader(qint64 offset, qint64 length) {
    qint64 last = 0;
    // The order of the tests matters: `length` is known to be at least 1 before `length - 1` is
    // computed. The builtin reports an overflow of the sum, which in plain signed arithmetic would
    // be undefined behaviour.
    if (offset < 0 || length < 1 || __builtin_add_overflow(offset, length - 1, &last)) {
        return std::nullopt;
    }
    return "bytes=" + QByteArray::number(offset) + '-' + QByteArray::number(last);
}

QCoro::Task<APIAudioRange> LiveCorvelAPIClient::audioRange(QString noteID, qint64 offset, qint64 length,
                                                           QString accessToken,
                                                           CancellationToken cancellation) const {
    const QString path =
        QStringLiteral("audio/") + APIPipeline::requiredPathSegment(noteID, QStringLiteral("note id"));
    const std::optional<QByteArray> range = audioRangeHeader(offset, length);
    // A range that cannot be expressed is refused before any exchange; the message names both
    // numbers.
    if (!range) {
        throw APIError::malformedResponse(QStringLiteral("Refused to read an audio range of offset ") +
                                          QString::number(offset) + QStringLiteral(" and length ") +
                                          QString::number(length) + QLatin1Char('.'));
    }
    // Built by hand rather than with `request` and `send`, because this call needs a Range header
    // and returns raw bytes with their status and headers instead of decoded JSON.
    APIHTTPExchange::Options options;
    options.url = context_.configuration.url(path);
    options.timeoutMs = context_.timeoutMs;
    options.deadline = context_.deadline;
    options.headers = {{"Authorization", "Bearer " + accessToken.toUtf8()}, {"Range", *range}};

    // Failures below HTTP reach the caller as they are: the audio loader decides about them.
    const APIHTTPResponse response =
        co_await APIHTTPExchange::run(context_.session, options, std::move(cancellation));
    // Must come first: the status is dereferenced below.
    if (!response.statusCode) {
        throw APIError::malformedResponse(QStringLiteral("Audio response was not HTTP."));
    }
    APIPipeline::throwIfError(response, path);

    // An absent header stays none, distinct from one that is present but empty. Latin-1 maps each
    // byte to one character, so the conversion cannot fail on odd bytes.
    const auto headerText = [&response](QByteArrayView name) -> std::optional<QString> {
        const std::optional<QByteArray> value = response.header(name);
        return value ? std::optional<QString>(QString::fromLatin1(*value)) : std::nullopt;
    };
    APIAudioRange result;
    result.data = response.body;
    result.statusCode = response.statusCode;
    // A 200 is accepted as well, since HTTP lets a server ignore the Range header and send the
    // whole file. The data then starts at byte 0, not at `offset`, so a caller has to look at this
    // flag before placing the bytes.
    result.isPartial = *response.statusCode == 206;
    result.contentType = headerText("Content-Type");
    result.contentLength = headerText("Content-Length");
    result.acceptRanges = headerText("Accept-Ranges");
    result.contentRange = headerText("Content-Range");
    // The body's size is the fallback when the status and headers give no total; for an answer
    // that carries the whole file it is the same number.
    result.totalLength =
        APIAudioRange::totalLengthFrom(*response.statusCode, result.contentRange, result.contentLength)
            .value_or(response.body.size());
    co_return result;
}

// Repair upload

QCoro::Task<APIRecordingUploadSlot>
LiveCorvelAPIClient::claimRecordingRepair(APIRecordingRepairClaim claim, QString accessToken,
                                          CancellationToken cancellation) const {
    return send<APIRecordingUploadSlot>(
        request(QStringLiteral("recordings"), kPost, claim.toJson(), accessToken), std::move(cancellation));
}

// The chunk is sent to whatever URL this accepts, so the URL must share the origin of the
// configured base and carry no user name or password. One that points elsewhere is refused before
// audio leaves the machine.
bool LiveCorvelAPIClient::isAcceptableUploadCapability(const QUrl& url) const {
    const QUrl& base = context_.configuration.baseURL();
    return url.isValid() && APIHTTPExchange::isSameOrigin(url, base) && url.userName().isEmpty() &&
           url.password().isEmpty();
}

// A chunk must be non-empty and end within `total`. With a total of 100 and an offset of 90, 10
// bytes are accepted and 11 are not. An offset equal to the total passes its own test but leaves
// room for 0 bytes, so the chunk is refused. Testing `offset <= total` first keeps the difference
// from going negative.
bool LiveCorvelAPIClient::isAcceptableChunk(qint64 dataSize, qint64 offset, qint64 total) {
    // Written as `size <= total - offset` so that no sum can overflow.
    return dataSize > 0 && offset >= 0 && total > 0 && offset <= total && dataSize <= total - offset;
}

QCoro::Task<APIRecordingUploadOffset>
LiveCorvelAPIClient::uploadRecordingRepairChunk(QUrl url, QByteArray data, qint64 offset, qint64 total,
                                                CancellationToken cancellation) const {
    if (!isAcceptableUploadCapability(url) || !isAcceptableChunk(data.size(), offset, total)) {
        throw APIError::malformedResponse(QStringLiteral("Invalid recording upload capability"));
    }
    // Computed before `data` is moved into the request, after which its size can no longer be
    // relied on. The check above keeps the end within `total`, so the sum cannot overflow.
    const qint64 last = offset + data.size() - 1;
    // Megabytes a chunk: sent from a thread of its own, not through the network manager (see
    // APIUploadExchange). A redirect is the answer, never followed.
    APIUploadExchange::Request upload;
    upload.method = kPut;
    upload.url = url;
    upload.timeoutMs = context_.timeoutMs;
    // Content-Range is inclusive like `last`: 50 bytes at offset 100 of 1000 are announced as
    // `bytes 100-149/1000`.
    upload.headers = {{"Content-Type", "audio/wav"},
                      {"Content-Range", "bytes " + QByteArray::number(offset) + '-' +
                                            QByteArray::number(last) + '/' + QByteArray::number(total)}};
    upload.body = std::move(data);

    const APIHTTPResponse response =
        co_await APIUploadExchange::run(std::move(upload), std::move(cancellation));
    // An offset mismatch is turned into an exception that carries the service's cursor, so that
    // the caller can tell where to go on. Other errors, and a mismatch without a usable cursor,
    // leave as the `APIError` they were.
    try {
        APIPipeline::throwIfError(response, kChunkUploadPath);
    } catch (const APIError& error) {
        // Both the status and the error code must match, so a 409 for another reason is passed on
        // unchanged. A missing status compares unequal to 409.
        if (response.statusCode == 409 && error.code() == APIErrorCode::uploadMismatch) {
            std::optional<qint64> cursor;
            // A body that does not decode is no failure of its own: `cursor` stays empty and the
            // original error is thrown below.
            try {
                cursor =
                    ConflictEnvelope::fromJson(APIPipeline::parseJson(response.body)).error.receivedBytes;
            } catch (const APIDecodingError&) {
            }
            // Both ends are allowed, as the service may hold nothing yet or the whole file: for a
            // total of 1000, the cursors 0 and 1000 are reported, while -1 and 1001 are not.
            if (cursor && *cursor >= 0 && *cursor <= total) {
                throw APIRecordingUploadOffsetConflict(*cursor);
            }
        }
        // The inner handler has ended by now, so this rethrows the outer `APIError` with its type
        // and contents intact.
        throw;
    }
    co_return APIRecordingUploadOffset::fromJson(APIPipeline::parseJson(response.body));
}

QCoro::Task<APIRecordingRepairJob>
LiveCorvelAPIClient::completeRecordingRepair(QString recordingID, QString sha256, QString accessToken,
                                             CancellationToken cancellation) const {
    const QString path = QStringLiteral("recordings/") +
                         APIPipeline::requiredPathSegment(recordingID, QStringLiteral("recording id")) +
                         QStringLiteral("/complete");
    // The digest is passed on as the caller gives it; nothing here computes or compares it.
    const QJsonObject body{{QStringLiteral("sha256"), sha256}};
    APIRequest completion = request(path, kPost, body, accessToken);
    co_return co_await send<APIRecordingRepairJob>(std::move(completion), std::move(cancellation));
}

// Workspace sync

QCoro::Task<APIWorkspacePush>
LiveCorvelAPIClient::pushWorkspaceChanges(QList<APIWorkspaceChange> changes, QString accessToken,
                                          CancellationToken cancellation) const {
    // The array keeps the order of `changes`. An empty list is still sent, as `"changes": []`.
    QJsonArray array;
    for (const APIWorkspaceChange& change : changes) {
        array.append(change.toJson());
    }
    const QJsonObject body{{QStringLiteral("changes"), array}};
    APIRequest push = request(QStringLiteral("sync"), kPost, body, accessToken);
    co_return co_await send<APIWorkspacePush>(std::move(push), std::move(cancellation));
}

// Assistant streams

std::unique_ptr<APIAssistantEventStream>
LiveCorvelAPIClient::streamAssistantEvents(QString path, QJsonObject body, QString accessToken) const {
    // An unencodable body or a vanished session comes back as a stream that has failed, not as an
    // exception, so callers meet these failures where they meet those of a running stream.
    QByteArray serialised;
    try {
        serialised = APIPipeline::serialise(body);
    } catch (const APIEncodingError& error) {
        return APIAssistantEventStream::failedWith(APIError::malformedResponse(
            QStringLiteral("Could not encode the assistant request: ") + error.description()));
    }
    // Guards the dereference of the session below, where the producer is given a reference to it.
    if (context_.session.isNull()) {
        return APIAssistantEventStream::failedWith(
            APIError::transport(QStringLiteral("The network session is gone.")));
    }
    // Unlike `audioRange`, this leaves the deadline at the default of `Options` and passes on only
    // the timeout.
    APIHTTPExchange::Options options;
    options.method = kPost;
    options.url = context_.configuration.url(path);
    options.timeoutMs = context_.timeoutMs;
    options.headers = {{"Accept", "text/event-stream"},
                       {"Content-Type", "application/json"},
                       {"Authorization", "Bearer " + accessToken.toUtf8()}};
    options.body = serialised;

    // The stream has to exist first, because the producer is given a reference to it, and the
    // stream then takes ownership of the producer. Returning the pointer does not move the stream
    // itself, so that reference stays valid.
    auto stream = std::make_unique<APIAssistantEventStream>();
    stream->adoptProducer(
        std::make_unique<APIAssistantStreamProducer>(*stream, *context_.session, std::move(options), path));
    return stream;
}

// Builds the path in the base class, over the virtual `streamAssistantEvents`, so each
// implementation shares it. A refused note id becomes a failed stream here, because this is an
// ordinary function and has no task to carry the error.
std::unique_ptr<APIAssistantEventStream>
CorvelAPIClient::streamNoteAssistant(const QString& noteID, QJsonObject body, QString accessToken) const {
    QString escaped;
    try {
        escaped = APIPipeline::requiredPathSegment(noteID, QStringLiteral("note id"));
    } catch (const APIError& refusal) {
        return APIAssistantEventStream::failedWith(refusal);
    }
    return streamAssistantEvents(QStringLiteral("notes/") + escaped + QStringLiteral("/assistant"),
                                 std::move(body), std::move(accessToken));
}

std::unique_ptr<APIAssistantEventStream> CorvelAPIClient::streamPreAssistant(QJsonObject body,
                                                                             QString accessToken) const {
    // The path is fixed, so there is nothing to check first; whatever identifies the recording has
    // to be in `body`.
    return streamAssistantEvents(QStringLiteral("notes/preassistant"), std::move(body),
                                 std::move(accessToken));
}

} // namespace corvel
