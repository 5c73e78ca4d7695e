#pragma once

#include "api/APIAccount.h"
#include "api/APIAppleWebSessionResponse.h"
#include "api/APIAssistantEventStream.h"
#include "api/APIAudioRange.h"
#include "api/APIConnector.h"
#include "api/APIConnectorConnectResponse.h"
#include "api/APIConnectorDestination.h"
#include "api/APIDevice.h"
#include "api/APIDeviceInfo.h"
#include "api/APIEntitlement.h"
#include "api/APINote.h"
#include "api/APIPipeline.h"
#include "api/APIPreSummary.h"
#include "api/APIQualityTier.h"
#include "api/APIRecordingFinalizationStatus.h"
#include "api/APIRecordingRepairClaim.h"
#include "api/APIRecordingRepairJob.h"
#include "api/APIRecordingUploadOffset.h"
#include "api/APIRecordingUploadSlot.h"
#include "api/APIRequest.h"
#include "api/APISessionResponse.h"
#include "api/APISummary.h"
#include "api/APIWorkspaceChange.h"
#include "api/APIWorkspacePull.h"
#include "api/APIWorkspacePush.h"
#include "foundation/CancellationToken.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace corvel {

// The operations of the Corvel service that this app uses. Every user of the service holds its
// own client (in the app always a `LiveCorvelAPIClient`); tests put fakes here.
//
// Every operation fails with `APIError` unless it says otherwise, never retries, and ends with
// `CancellationError` when its cancellation token fires. Arguments are taken by value because
// the operations are coroutines that outlive their callers' temporaries.
class CorvelAPIClient {
public:
    virtual ~CorvelAPIClient() = default;

    // The generic JSON request of the pipeline: sends it and returns the body of a 2xx answer.
    // Neighbours that speak to an endpoint without an operation of its own (the workspace pull,
    // for one) use `send<T>` over it rather than a second pipeline.
    virtual QCoro::Task<QByteArray> sendRequest(APIRequest request,
                                                CancellationToken cancellation = {}) const = 0;

    template <class T>
    QCoro::Task<T> send(APIRequest request, CancellationToken cancellation = {}) const {
        const QString path = request.path;
        return decodeAnswer<T>(sendRequest(std::move(request), std::move(cancellation)), path);
    }

    // Accounts and sessions. The "auth/" operations never carry a bearer token.
    virtual QCoro::Task<void> registerAccount(QString email, QString password, QString language,
                                              CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<APISessionResponse> verify(QString token,
                                                   CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<APISessionResponse> logIn(QString email, QString password, APIDeviceInfo device,
                                                  CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<APIAppleWebSessionResponse>
    exchangeAppleWebCode(QString code, QString state, APIDeviceInfo device,
                         CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<APISessionResponse> exchangeOAuthCode(QString provider, QString code, QString state,
                                                              APIDeviceInfo device,
                                                              CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<APISessionResponse> refresh(QString refreshToken,
                                                    CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<void> logOut(QString refreshToken, CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<void> requestPasswordReset(QString email, QString language,
                                                   CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<APIAccount> account(QString accessToken,
                                            CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<APIEntitlement> entitlement(QString accessToken,
                                                    CancellationToken cancellation = {}) const = 0;

    // Devices.
    virtual QCoro::Task<QList<APIDevice>> devices(QString accessToken,
                                                  CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<void> revokeDevice(QString id, QString accessToken,
                                           CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<void> signOutAllDevices(QString accessToken,
                                                CancellationToken cancellation = {}) const = 0;

    // Connectors.
    virtual QCoro::Task<QList<APIConnector>> connectors(QString accessToken,
                                                        CancellationToken cancellation = {}) const = 0;
    // The provider's authorisation page the service redirects to; the redirect is not followed.
    virtual QCoro::Task<QUrl> connectorConnectURL(QString provider, QString state, QString redirectURI,
                                                  QString accessToken,
                                                  CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<APIConnectorConnectResponse>
    completeConnectorConnect(QString provider, QString code, QString state, QString accessToken,
                             CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<void> disconnectConnector(QString provider, QString accessToken,
                                                  CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<QList<APIConnectorDestination>>
    connectorDestinations(QString provider, std::optional<QString> query, QString accessToken,
                          CancellationToken cancellation = {}) const = 0;

    // Notes, summaries and recordings.
    virtual QCoro::Task<APINote> note(QString id, QString accessToken,
                                      CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<APISummary> createSummary(QString noteID, std::optional<APIQualityTier> tier,
                                                  QString accessToken,
                                                  CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<APIPreSummary> preSummary(QUuid clientID, QString accessToken,
                                                  CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<APIRecordingFinalizationStatus>
    recordingFinalizationStatus(QUuid clientID, QString accessToken,
                                CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<void> dismissRecording(QUuid clientID, QString accessToken,
                                               CancellationToken cancellation = {}) const = 0;
    // A byte range of a note's audio. Failures below HTTP arrive as `APINetworkError`, unlogged.
    virtual QCoro::Task<APIAudioRange> audioRange(QString noteID, qint64 offset, qint64 length,
                                                  QString accessToken,
                                                  CancellationToken cancellation = {}) const = 0;

    // Repair upload. The chunk goes to the capability URL without a token; failures below HTTP
    // arrive as `APINetworkError`, an offset mismatch as `APIRecordingUploadOffsetConflict`.
    virtual QCoro::Task<APIRecordingUploadSlot>
    claimRecordingRepair(APIRecordingRepairClaim claim, QString accessToken,
                         CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<APIRecordingUploadOffset>
    uploadRecordingRepairChunk(QUrl url, QByteArray data, qint64 offset, qint64 total,
                               CancellationToken cancellation = {}) const = 0;
    virtual QCoro::Task<APIRecordingRepairJob>
    completeRecordingRepair(QString recordingID, QString sha256, QString accessToken,
                            CancellationToken cancellation = {}) const = 0;

    // Workspace sync. The pull is `send<APIWorkspacePull>` of `syncPullPath`.
    virtual QCoro::Task<APIWorkspacePush> pushWorkspaceChanges(QList<APIWorkspaceChange> changes,
                                                               QString accessToken,
                                                               CancellationToken cancellation = {}) const = 0;
    static QString syncPullPath(const std::optional<QString>& since) {
        return APIWorkspacePull::syncPullPath(since);
    }

    // Assistant answers, streamed. The request starts at once; dropping the stream ends it.
    virtual std::unique_ptr<APIAssistantEventStream> streamAssistantEvents(QString path, QJsonObject body,
                                                                           QString accessToken) const = 0;
    // The per-note path ("notes/<id>/assistant") and the path of a meeting known only by its
    // recording ("notes/preassistant").
    std::unique_ptr<APIAssistantEventStream> streamNoteAssistant(const QString& noteID, QJsonObject body,
                                                                 QString accessToken) const;
    std::unique_ptr<APIAssistantEventStream> streamPreAssistant(QJsonObject body, QString accessToken) const;

private:
    template <class T>
    static QCoro::Task<T> decodeAnswer(QCoro::Task<QByteArray> answer, QString path) {
        QByteArray body = co_await std::move(answer);
        co_return co_await APIPipeline::decodeAnswer<T>(std::move(body), std::move(path));
    }
};

} // namespace corvel
