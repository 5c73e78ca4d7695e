/*
 * Gives the app its typed calls to the service, sent over one shared context of configuration and
 * network session. Apart from the assistant's stream, the operations return a QCoro task and take
 * their arguments by value, since a coroutine can outlive the temporaries of the call that started
 * it. There is no field for tokens, so callers pass them in with each call that takes one. Keep
 * the client alive until its tasks have finished.
 */
#pragma once

#include "api/APIConfiguration.h"
#include "api/APIHTTPExchange.h"
#include "api/APIPipeline.h"
#include "api/CorvelAPIClient.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QVariantMap>

#include <optional>

namespace corvel {

// The one HTTP client of the Corvel service: a configuration and the app's shared network
// session (one `QNetworkAccessManager` on the main thread). Copies are interchangeable; creating
// one sends nothing. Operations run on the main thread and wait without blocking it.
class LiveCorvelAPIClient : public CorvelAPIClient {
public:
    // `timeoutMs` is the idle limit of every exchange; `deadline` bounds each whole exchange except
    // the assistant's streams.
    LiveCorvelAPIClient(APIConfiguration configuration, QNetworkAccessManager* session,
                        int timeoutMs = APIHTTPExchange::kDefaultTimeoutMs,
                        APIHTTPExchange::Deadline deadline = {});
    // The configuration resolved from the process environment and the app-info table.
    LiveCorvelAPIClient(const std::optional<QVariantMap>& infoDictionary, QNetworkAccessManager* session);

    // Refers into this client, so the reference must not outlive it; copy the configuration when
    // it is needed longer.
    const APIConfiguration& configuration() const { return context_.configuration; }
    QNetworkAccessManager* session() const { return context_.session.data(); }

    // The default token is repeated on each override because C++ picks default arguments by the
    // static type: a call through a `CorvelAPIClient` reference uses what is declared there, so
    // both declarations must agree.
    QCoro::Task<QByteArray> sendRequest(APIRequest request,
                                        CancellationToken cancellation = {}) const override;

    QCoro::Task<void> registerAccount(QString email, QString password, QString language,
                                      CancellationToken cancellation = {}) const override;
    QCoro::Task<APISessionResponse> verify(QString token, CancellationToken cancellation = {}) const override;
    QCoro::Task<APISessionResponse> logIn(QString email, QString password, APIDeviceInfo device,
                                          CancellationToken cancellation = {}) const override;
    QCoro::Task<APIAppleWebSessionResponse>
    exchangeAppleWebCode(QString code, QString state, APIDeviceInfo device,
                         CancellationToken cancellation = {}) const override;
    QCoro::Task<APISessionResponse> exchangeOAuthCode(QString provider, QString code, QString state,
                                                      APIDeviceInfo device,
                                                      CancellationToken cancellation = {}) const override;
    QCoro::Task<APISessionResponse> refresh(QString refreshToken,
                                            CancellationToken cancellation = {}) const override;
    QCoro::Task<void> logOut(QString refreshToken, CancellationToken cancellation = {}) const override;
    QCoro::Task<void> requestPasswordReset(QString email, QString language,
                                           CancellationToken cancellation = {}) const override;
    QCoro::Task<APIAccount> account(QString accessToken, CancellationToken cancellation = {}) const override;
    QCoro::Task<APIEntitlement> entitlement(QString accessToken,
                                            CancellationToken cancellation = {}) const override;

    QCoro::Task<QList<APIDevice>> devices(QString accessToken,
                                          CancellationToken cancellation = {}) const override;
    // Both arguments are strings, so swapping the device id and the token still compiles.
    QCoro::Task<void> revokeDevice(QString id, QString accessToken,
                                   CancellationToken cancellation = {}) const override;
    QCoro::Task<void> signOutAllDevices(QString accessToken,
                                        CancellationToken cancellation = {}) const override;

    QCoro::Task<QList<APIConnector>> connectors(QString accessToken,
                                                CancellationToken cancellation = {}) const override;
    // Yields only the address to open; `completeConnectorConnect` finishes the connection and
    // takes a `state` again. In OAuth that value ties the answer to its request, so pass the same
    // one to both.
    QCoro::Task<QUrl> connectorConnectURL(QString provider, QString state, QString redirectURI,
                                          QString accessToken,
                                          CancellationToken cancellation = {}) const override;
    QCoro::Task<APIConnectorConnectResponse>
    completeConnectorConnect(QString provider, QString code, QString state, QString accessToken,
                             CancellationToken cancellation = {}) const override;
    QCoro::Task<void> disconnectConnector(QString provider, QString accessToken,
                                          CancellationToken cancellation = {}) const override;
    // `query` is optional, which keeps "no search" distinct from an empty search text.
    QCoro::Task<QList<APIConnectorDestination>>
    connectorDestinations(QString provider, std::optional<QString> query, QString accessToken,
                          CancellationToken cancellation = {}) const override;

    QCoro::Task<APINote> note(QString id, QString accessToken,
                              CancellationToken cancellation = {}) const override;
    QCoro::Task<APISummary> createSummary(QString noteID, std::optional<APIQualityTier> tier,
                                          QString accessToken,
                                          CancellationToken cancellation = {}) const override;
    QCoro::Task<APIPreSummary> preSummary(QUuid clientID, QString accessToken,
                                          CancellationToken cancellation = {}) const override;
    QCoro::Task<APIRecordingFinalizationStatus>
    recordingFinalizationStatus(QUuid clientID, QString accessToken,
                                CancellationToken cancellation = {}) const override;
    QCoro::Task<void> dismissRecording(QUuid clientID, QString accessToken,
                                       CancellationToken cancellation = {}) const override;
    // `offset` and `length` count bytes. An HTTP range names its last byte inclusively, so 50
    // bytes from offset 100 end at byte 149, not 150.
    QCoro::Task<APIAudioRange> audioRange(QString noteID, qint64 offset, qint64 length, QString accessToken,
                                          CancellationToken cancellation = {}) const override;

    // A repair takes three calls: the claim yields an upload slot, the chunk uploads each yield an
    // offset, and the completion takes the recording's id and SHA-256 and yields a job.
    QCoro::Task<APIRecordingUploadSlot>
    claimRecordingRepair(APIRecordingRepairClaim claim, QString accessToken,
                         CancellationToken cancellation = {}) const override;
    // Has no access token parameter, because the URL itself is the capability. `total` is the size
    // of the whole file, not of this chunk.
    QCoro::Task<APIRecordingUploadOffset>
    uploadRecordingRepairChunk(QUrl url, QByteArray data, qint64 offset, qint64 total,
                               CancellationToken cancellation = {}) const override;
    QCoro::Task<APIRecordingRepairJob>
    completeRecordingRepair(QString recordingID, QString sha256, QString accessToken,
                            CancellationToken cancellation = {}) const override;

    QCoro::Task<APIWorkspacePush> pushWorkspaceChanges(QList<APIWorkspaceChange> changes, QString accessToken,
                                                       CancellationToken cancellation = {}) const override;

    // Not a task: the caller owns the returned stream, and there is no cancellation token to pass.
    std::unique_ptr<APIAssistantEventStream> streamAssistantEvents(QString path, QJsonObject body,
                                                                   QString accessToken) const override;

    // The chunk upload's guard: the capability URL must be the API base's origin without user
    // info, and the chunk must lie inside the file. Nothing is sent when it fails.
    bool isAcceptableUploadCapability(const QUrl& url) const;
    // Static, as three numbers decide it, while the URL check needs the configured origin. A chunk
    // of 4 bytes at offset 6 of a 10-byte file ends exactly at the file's end; at offset 7 it
    // would run one byte past it.
    static bool isAcceptableChunk(qint64 dataSize, qint64 offset, qint64 total);
    // The "Range" value of an audio read; none for a length below 1 or a range past 64 bits.
    static std::optional<QByteArray> audioRangeHeader(qint64 offset, qint64 length);

private:
    // `std::nullopt` stands for a request without a JSON body or without an access token, as in
    // `logIn`, whose caller has no token yet.
    APIRequest request(QString path, QByteArray method, std::optional<QJsonObject> body,
                       std::optional<QString> accessToken) const;
    QCoro::Task<void> withoutResult(APIRequest request, CancellationToken cancellation) const;

    // The only field declared here, so a copy of the client works with the same configuration and
    // session.
    APIPipeline::Context context_;
};

} // namespace corvel
