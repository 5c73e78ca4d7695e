#pragma once

#include "account/LastUsedSignInMethodStore.h"
#include "account/RecordingAllowanceRestored.h"
#include "account/RecordingAuthorization.h"
#include "account/SignInMethod.h"
#include "api/APIEntitlement.h"
#include "api/APIError.h"
#include "api/APIUser.h"
#include "foundation/AsyncClock.h"
#include "foundation/CancellationToken.h"
#include "foundation/KeychainBackend.h"
#include "foundation/TaskHandle.h"
#include "notices/AppVersion.h"
#include "notices/UpdateRequirement.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class AppNoticeCenter;
class UserDefaults;
class OAuthWebSignInService;
class SessionCoordinator;
class WorkspaceCacheClearing;

// The account as every view and the recording orchestration see it: status, entitlement, update
// requirement, recording authorization, a busy flag and the texts of the last failure. It runs the
// account operations the user starts and keeps the allowance current; all network and keychain work
// goes through the session coordinator. Main thread only.
class AccountModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool needsDeviceIdentityRotation READ needsDeviceIdentityRotation NOTIFY
                   needsDeviceIdentityRotationChanged)

public:
    class Status {
    public:
        enum class Kind { checking, signedOut, awaitingVerification, awaitingEmailCompletion, signedIn };

        static Status checking() { return Status(Kind::checking); }
        static Status signedOut() { return Status(Kind::signedOut); }
        static Status awaitingVerification(QString email) {
            Status status(Kind::awaitingVerification);
            status.email_ = std::move(email);
            return status;
        }
        static Status awaitingEmailCompletion() { return Status(Kind::awaitingEmailCompletion); }
        static Status signedIn(APIUser user) {
            Status status(Kind::signedIn);
            status.user_ = std::move(user);
            return status;
        }

        Kind kind() const { return kind_; }
        // The user of `signedIn`; none otherwise.
        const std::optional<APIUser>& user() const { return user_; }
        // The address of `awaitingVerification`.
        const QString& email() const { return email_; }
        friend bool operator==(const Status&, const Status&) = default;

    private:
        explicit Status(Kind kind)
            : kind_(kind) {}
        Kind kind_;
        QString email_;
        std::optional<APIUser> user_;
    };

    // Records a usage event; the composition root sends it to telemetry only while collection is on.
    using TelemetryRecorder =
        std::function<void(const QString& event, const QMap<QString, QString>& parameters)>;

    struct Environment {
        // Language code ("en" or "id") sent with registration and password-reset mails.
        std::function<QString()> authEmailLanguage;
        std::optional<AppVersion> currentAppVersion;
        TelemetryRecorder telemetry;
        std::shared_ptr<const AsyncClock> clock;
        // Decides which service-provided update addresses may be opened.
        QUrl serviceBaseURL;
        // The store whose "appLanguage" every shown text is worded in; an empty in-memory one when none.
        std::shared_ptr<const UserDefaults> defaults;
    };

    static constexpr double kQuotaRefreshIntervalSeconds = 60;
    // The de-duplication key of the notice that a sign-in is not kept (the keychain refused it).
    static constexpr const char* kKeychainNoticeKey = "account-keychain-write-failed";

    AccountModel(std::shared_ptr<SessionCoordinator> coordinator, WorkspaceCacheClearing* workspaceStore,
                 AppNoticeCenter* noticeCenter, LastUsedSignInMethodStore lastUsedMethodStore,
                 Environment environment, QObject* parent = nullptr);
    ~AccountModel() override;

    // The default mail language: "en" or "id" as the app language says, else from the locale name.
    static QString authEmailLanguage(const std::optional<QString>& appLanguage, const QString& localeName);

    const Status& status() const { return status_; }
    bool needsDeviceIdentityRotation() const { return needsDeviceIdentityRotation_; }
    const std::optional<APIEntitlement>& entitlement() const { return entitlement_; }
    const std::optional<UpdateRequirement>& updateRequirement() const { return updateRequirement_; }
    const RecordingAuthorization& recordingAuthorization() const { return recordingAuthorization_; }
    bool isBusy() const { return isBusy_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    // Views clear the error when the user changes method, mode or step.
    void clearErrorMessage() { setErrorMessage(std::nullopt); }
    const std::optional<QString>& invalidationMessage() const { return invalidationMessage_; }
    const std::optional<SignInMethod>& lastUsedSignInMethod() const { return lastUsedSignInMethod_; }

    QCoro::Task<void> start();
    QCoro::Task<void> refreshAccount();
    QCoro::Task<void> signIn(QString email, QString password);
    QCoro::Task<void> registerAccount(QString email, QString password);
    QCoro::Task<void> verify(QString token);
    QCoro::Task<bool> requestPasswordReset(QString email);
    void returnToSignIn();
    QCoro::Task<void> useNewDeviceIdentity();
    // Provider sign-in through the browser. Cancelling `cancellation` ends the wait for the browser
    // quietly, as the user's leaving does: no error shown, the model no longer busy.
    QCoro::Task<void> signInWithApple(OAuthWebSignInService& service, CancellationToken cancellation = {});
    QCoro::Task<void> signInWithOAuthProvider(QString provider, OAuthWebSignInService& service,
                                              CancellationToken cancellation = {});
    QCoro::Task<void> signOut();

    // True when the service confirmed the entitlement anew.
    QCoro::Task<bool> refreshEntitlement();
    void startQuotaRefresh();
    QCoro::Task<void> runQuotaRefresh(double intervalSeconds, CancellationToken token);
    QCoro::Task<std::optional<APIEntitlement>> bestKnownEntitlement();
    // Where to get an update: the refusal's address, else the entitlement's; only addresses that may
    // be opened.
    std::optional<QUrl> updateURL() const;
    // The entitlement's plans page, under the same rule as `updateURL()`.
    std::optional<QUrl> upgradeURL() const;
    void recordUpgradeRefusal(const std::optional<APIError>& error);

Q_SIGNALS:
    void statusChanged();
    void needsDeviceIdentityRotationChanged();
    void entitlementChanged();
    void updateRequirementChanged();
    void recordingAuthorizationChanged();
    void isBusyChanged();
    void errorMessageChanged();
    void invalidationMessageChanged();
    void lastUsedSignInMethodChanged();
    // For the recording orchestration: the service ended a signed-in session (with the reason shown),
    // and a refresh found the plan's allowance back after it had run out.
    void sessionEndedRemotely(const std::optional<QString>& reason);
    void recordingAllowanceRestored(const RecordingAllowanceRestored& restored);

private:
    using Operation = std::function<QCoro::Task<void>()>;
    using FailureHandler = std::function<bool(const APIError&)>;

    QCoro::Task<void> restoreSession();
    // Shows `user` as signed in, remembers how, and reads the account.
    QCoro::Task<void> adoptSignIn(APIUser user, std::optional<SignInMethod> method);
    QCoro::Task<void> handleRemoteInvalidation(std::optional<APIError> error);
    QCoro::Task<bool> perform(Operation operation, FailureHandler onFailure = {});
    QCoro::Task<void> refreshAuthorization();
    QCoro::Task<void> clearWorkspaceCache(QString ownerID);
    bool beginProviderSignIn();
    // Waits for the browser to hand back its callback. A failure ends the attempt: shown (unless
    // cancelled), recorded, and the model no longer busy.
    template <class Callback>
    QCoro::Task<std::optional<Callback>> awaitBrowserCallback(QCoro::Task<Callback> waiting,
                                                              QMap<QString, QString> parameters);
    // Completes a provider sign-in with the service and records how it ended.
    QCoro::Task<void> completeProviderSignIn(Operation signIn, QMap<QString, QString> parameters);
    bool handleProviderConflict(const APIError& error);
    bool handleEmailFailure(const APIError& error, const QString& email);
    void rememberSignIn(SignInMethod method);
    void record(const QString& event, const QMap<QString, QString>& parameters = {});
    // Tells the user, once per run, that a sign-in will not be kept across restarts and why.
    void reportPersistenceFailure(KeychainBackend::Availability availability);

    std::optional<QString> signedInUserID() const;
    void setStatus(Status status);
    void setEntitlement(std::optional<APIEntitlement> entitlement);
    void setUpdateRequirement(std::optional<UpdateRequirement> requirement);
    void setRecordingAuthorization(RecordingAuthorization authorization);
    void setBusy(bool busy);
    void setErrorMessage(std::optional<QString> message);
    void setInvalidationMessage(std::optional<QString> message);
    void setNeedsDeviceIdentityRotation(bool needs);
    void applyAdvertisedMinimumVersion();
    void publishUpdateAdvisoryIfNeeded(const std::optional<UpdateRequirement>& previous);

    Status status_ = Status::checking();
    bool needsDeviceIdentityRotation_ = false;
    bool persistenceFailureReported_ = false;
    std::optional<APIEntitlement> entitlement_;
    std::optional<UpdateRequirement> updateRequirement_;
    RecordingAuthorization recordingAuthorization_ = RecordingAuthorization::signedOut();
    bool isBusy_ = false;
    std::optional<QString> errorMessage_;
    std::optional<QString> invalidationMessage_;
    std::optional<QString> recordingAuthorizationOwnerID_;
    TaskHandle<void> quotaRefreshTask_;
    std::optional<QDateTime> refreshedStalePeriodEnd_;
    std::optional<SignInMethod> lastUsedSignInMethod_;
    std::shared_ptr<SessionCoordinator> coordinator_;
    LastUsedSignInMethodStore lastUsedMethodStore_;
    WorkspaceCacheClearing* workspaceStore_;
    QPointer<AppNoticeCenter> noticeCenter_;
    Environment environment_;
    std::optional<QUrl> refusedUpdateURL_;
    TaskHandle<void> startTask_;
};

} // namespace corvel
