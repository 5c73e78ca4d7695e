#pragma once

#include "account/CachedEntitlement.h"
#include "account/RecordingAuthorization.h"
#include "account/SessionPersisting.h"
#include "api/APIAccount.h"
#include "api/APIDeviceInfo.h"
#include "api/APIError.h"
#include "api/APISessionResponse.h"
#include "api/APIUser.h"
#include "foundation/AsyncClock.h"
#include "foundation/SharedOperation.h"
#include "foundation/StoredSession.h"

#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class CorvelAPIClient;

// The one owner of the signed-in session: it hands every service call a valid access token,
// refreshes the token when a minute or less of it is left (one refresh shared by every caller that
// needs it meanwhile), runs the sign-in exchanges that end in a new session, keeps the last confirmed
// entitlement, and decides whether a recording may start. Both the session and the entitlement are
// mirrored in the keychain.
//
// Main thread only: state changes only between suspensions, so a call may interleave with another's
// wait on the network. A network answer that arrives after the session it was asked for ended or was
// replaced is never applied to the session that holds now.
class SessionCoordinator {
public:
    class State {
    public:
        static State signedIn(StoredSession session) { return State(std::move(session)); }
        static State signedOut() { return State(std::nullopt); }
        bool isSignedIn() const { return session_.has_value(); }
        const std::optional<StoredSession>& session() const { return session_; }
        friend bool operator==(const State&, const State&) = default;

    private:
        explicit State(std::optional<StoredSession> session)
            : session_(std::move(session)) {}
        std::optional<StoredSession> session_;
    };

    using ErrorHandler = std::function<void(std::optional<APIError>)>;

    static constexpr double kRefreshMarginSeconds = 60;

    // Restores the session and the cached entitlement from `keychain`; sends nothing. The device
    // description sent with sign-ins takes its app version from `infoDictionary`.
    SessionCoordinator(std::shared_ptr<const CorvelAPIClient> client,
                       std::shared_ptr<SessionPersisting> keychain, std::shared_ptr<const AsyncClock> clock,
                       std::optional<QVariantMap> infoDictionary = {});

    SessionCoordinator(const SessionCoordinator&) = delete;
    SessionCoordinator& operator=(const SessionCoordinator&) = delete;

    // Told when the service refuses a refresh in a way that ends the session (after it was cleared).
    void setInvalidationHandler(ErrorHandler handler) { onInvalidated_ = std::move(handler); }
    // Told when an entitlement or account read is refused because this app version is too old.
    void setUpgradeRequiredHandler(ErrorHandler handler) { onUpgradeRequired_ = std::move(handler); }
    // Told when the session could not be written to the keychain: it works for this run only. The
    // argument says what the keychain said of itself (`available`: it refused for another reason).
    using PersistenceFailureHandler = std::function<void(KeychainBackend::Availability)>;
    void setPersistenceFailureHandler(PersistenceFailureHandler handler) {
        onPersistenceFailed_ = std::move(handler);
    }

    // A persistence that writes later reports a refused session write here: logged at error level and
    // passed to the persistence-failure handler.
    void sessionWriteFailed(KeychainBackend::Availability availability);
    // Whether the persistence can keep a session across restarts, as found when it was opened.
    KeychainBackend::Availability storageAvailability() const { return keychain_->storageAvailability(); }

    const State& state() const { return state_; }
    bool isSignedIn() const { return state_.isSignedIn(); }
    const std::optional<StoredSession>& currentSession() const { return state_.session(); }
    const std::optional<CachedEntitlement>& currentEntitlement() const { return cachedEntitlement_; }

    // Sign-ins: each returns the user of the adopted session; a failure leaves everything as it was.
    QCoro::Task<APIUser> signIn(QString email, QString password);
    QCoro::Task<APIUser> verify(QString token);
    QCoro::Task<APIUser> signInWithOAuth(QString provider, QString code, QString state);
    // Throws BrowserCallbackError::stateMismatch when the service's echoed state is not `clientState`.
    QCoro::Task<APIUser> signInWithApple(QString code, QString serverState, QString clientState);
    QCoro::Task<void> registerAccount(QString email, QString password, QString language);
    QCoro::Task<void> requestPasswordReset(QString email, QString language);

    // Makes `response` the session: expiry is now plus its lifetime. Returns its user.
    APIUser adopt(const APISessionResponse& response);
    // Logs out at the service when signed in (its answer is ignored), then clears the local session.
    QCoro::Task<void> signOut();
    // Signed out, no cached entitlement, both keychain items deleted; the device id stays.
    void clearLocalSession();
    QString rotateDeviceIdentity();

    // The bearer token for a service call; refreshed first when 60 s or less of it are left.
    QCoro::Task<QString> validAccessToken();
    // The token of a fresh refresh, whatever the current token's lifetime.
    QCoro::Task<QString> refreshedAccessToken();

    // Reads the entitlement and caches it; on any failure keeps and returns the cached copy.
    QCoro::Task<std::optional<CachedEntitlement>> refreshEntitlement();
    // Reads the account and caches its entitlement; failures are thrown.
    QCoro::Task<APIAccount> account();

    RecordingAuthorization recordingAuthorization(const QDateTime& now) const;

private:
    QCoro::Task<StoredSession> refreshedSession();
    QCoro::Task<StoredSession> performRefresh(StoredSession from, quint64 generation);
    QCoro::Task<APIDeviceInfo> deviceInfo();
    // The session `response` describes for `deviceID`; it expires its lifetime from now.
    StoredSession sessionFrom(const APISessionResponse& response, QString deviceID) const;
    void setSession(std::optional<StoredSession> session);
    void storeSession(const StoredSession& session);
    void storeEntitlement(CachedEntitlement entitlement);
    void reportUpgradeRefusal(const std::exception_ptr& error);
    std::optional<QString> currentUserID() const;

    std::shared_ptr<const CorvelAPIClient> client_;
    std::shared_ptr<SessionPersisting> keychain_;
    std::shared_ptr<const AsyncClock> clock_;
    std::optional<QVariantMap> infoDictionary_;
    State state_ = State::signedOut();
    // Changes whenever the session is replaced or cleared; a refresh applies only while it still
    // carries the value it started with.
    quint64 generation_ = 0;
    SharedOperation<StoredSession> inFlightRefresh_;
    std::optional<CachedEntitlement> cachedEntitlement_;
    ErrorHandler onInvalidated_;
    ErrorHandler onUpgradeRequired_;
    PersistenceFailureHandler onPersistenceFailed_;
};

} // namespace corvel
