/*
 * Holds the signed-in session and the cached entitlement in memory and copies both to the
 * keychain. The sign-ins end in adopt, which sets the session, raises the generation counter and
 * then writes the session out. Service reads take their token from validAccessToken, which goes
 * through refreshedSession and performRefresh when too little lifetime is left. Other calls may
 * run during a wait on the network, so performRefresh compares the generation, and the entitlement
 * reads compare the user id, before they store an answer. recordingAuthorization waits for nothing
 * and judges by what is cached.
 */
#include "account/SessionCoordinator.h"

#include "account/AccountText.h"
#include "account/BrowserCallbackError.h"
#include "api/APIDeviceInfo.h"
#include "api/CorvelAPIClient.h"
#include "foundation/AppLogger.h"
#include "foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

constexpr double kRecordingGraceSeconds = 604800; // 7 days
constexpr qint64 kMinimumRecordingSeconds = 10;

// Longer than any real token lives, short enough that the date arithmetic cannot overflow.
constexpr double kLongestTokenLifetimeSeconds = 100.0 * 365 * 24 * 3600;

// `now` plus the service's lifetime in seconds; a huge lifetime saturates at the far future.
QDateTime expiryAfter(const QDateTime& now, double lifetimeSeconds) {
    // NaN needs its own case because std::clamp would pass it on and llround has no meaningful
    // result for it. It becomes a lifetime of 0, so the token is due for a refresh at once. An
    // ordinary 3600 s becomes 3,600,000 ms.
    const double bounded =
        std::isnan(lifetimeSeconds)
            ? 0.0
            : std::clamp(lifetimeSeconds, -kLongestTokenLifetimeSeconds, kLongestTokenLifetimeSeconds);
    return now.addMSecs(static_cast<qint64>(std::llround(bounded * 1000.0)));
}

// Errors outside this set leave the session in place, so a later call can try the same refresh
// token again.
bool endsSession(const APIError& error) {
    return error.requiresSignIn() || error.code() == APIErrorCode::unauthorized;
}

// The error's localised description for a log line. The coordinator holds no language choice of
// the user, so its log lines are worded in the system language.
QString loggedDescription(const std::exception_ptr& error) {
    const UserDefaults systemLanguage;
    return AccountText::errorDescription(error, systemLanguage);
}

} // namespace

SessionCoordinator::SessionCoordinator(std::shared_ptr<const CorvelAPIClient> client,
                                       std::shared_ptr<SessionPersisting> keychain,
                                       std::shared_ptr<const AsyncClock> clock,
                                       std::optional<QVariantMap> infoDictionary)
    : client_(std::move(client))
    , keychain_(std::move(keychain))
    , clock_(std::move(clock))
    , infoDictionary_(std::move(infoDictionary)) {
    // A stored session is taken over even when its access token has expired; validAccessToken
    // refreshes it on first use.
    if (auto session = keychain_->loadSession())
        state_ = State::signedIn(std::move(*session));
    // Loaded whether or not a session was found. recordingAuthorization asks for the session
    // first, so a leftover entitlement alone permits no recording.
    cachedEntitlement_ = keychain_->loadCachedEntitlement();
}

// MARK: sign-in family

QCoro::Task<APIDeviceInfo> SessionCoordinator::deviceInfo() {
    co_return co_await APIDeviceInfo::current(keychain_->loadOrCreateDeviceID(), infoDictionary_);
}

QCoro::Task<APIUser> SessionCoordinator::signIn(QString email, QString password) {
    APIDeviceInfo device = co_await deviceInfo();
    const APISessionResponse response =
        co_await client_->logIn(std::move(email), std::move(password), std::move(device));
    co_return adopt(response);
}

QCoro::Task<APIUser> SessionCoordinator::verify(QString token) {
    const APISessionResponse response = co_await client_->verify(std::move(token));
    co_return adopt(response);
}

QCoro::Task<APIUser> SessionCoordinator::signInWithOAuth(QString provider, QString code, QString state) {
    APIDeviceInfo device = co_await deviceInfo();
    const APISessionResponse response = co_await client_->exchangeOAuthCode(
        std::move(provider), std::move(code), std::move(state), std::move(device));
    co_return adopt(response);
}

QCoro::Task<APIUser> SessionCoordinator::signInWithApple(QString code, QString serverState,
                                                         QString clientState) {
    APIDeviceInfo device = co_await deviceInfo();
    const APIAppleWebSessionResponse response =
        co_await client_->exchangeAppleWebCode(std::move(code), std::move(serverState), std::move(device));
    // Compared before adopt, so a mismatch leaves the session in memory and in the keychain as it
    // was.
    if (response.state != clientState)
        throw BrowserCallbackError::stateMismatch();
    co_return adopt(APISessionResponse{response.session, response.user});
}

QCoro::Task<void> SessionCoordinator::registerAccount(QString email, QString password, QString language) {
    co_await client_->registerAccount(std::move(email), std::move(password), std::move(language));
}

QCoro::Task<void> SessionCoordinator::requestPasswordReset(QString email, QString language) {
    co_await client_->requestPasswordReset(std::move(email), std::move(language));
}

// MARK: session changes

StoredSession SessionCoordinator::sessionFrom(const APISessionResponse& response, QString deviceID) const {
    StoredSession session;
    session.accessToken = response.session.accessToken;
    session.refreshToken = response.session.refreshToken;
    session.accessTokenExpiresAt = expiryAfter(clock_->now(), response.session.expiresIn);
    session.deviceID = std::move(deviceID);
    session.userID = response.user.id;
    session.email = response.user.email;
    return session;
}

APIUser SessionCoordinator::adopt(const APISessionResponse& response) {
    const StoredSession session = sessionFrom(response, keychain_->loadOrCreateDeviceID());
    // Memory comes before the keychain: a refused write is only reported, and the session still
    // serves this run. Setting it also raises the generation, which makes a refresh still running
    // for the previous session stale.
    setSession(session);
    storeSession(session);
    return response.user;
}

QCoro::Task<void> SessionCoordinator::signOut() {
    if (const auto& session = currentSession()) {
        try {
            QCoro::Task<void> logout = client_->logOut(session->refreshToken);
            co_await std::move(logout);
        } catch (...) {
            // The local session ends whatever the service says, or when it cannot be reached.
        }
    }
    // Clearing comes last because the logout call needs the refresh token that the session holds.
    clearLocalSession();
}

void SessionCoordinator::clearLocalSession() {
    setSession(std::nullopt);
    cachedEntitlement_.reset();
    keychain_->deleteSession();
    keychain_->deleteCachedEntitlement();
}

QString SessionCoordinator::rotateDeviceIdentity() {
    AppLogger::network().notice(QStringLiteral("auth.device_identity_rotated after a sign-in conflict"));
    return keychain_->rotateDeviceID();
}

void SessionCoordinator::setSession(std::optional<StoredSession> session) {
    state_ = session ? State::signedIn(std::move(*session)) : State::signedOut();
    // Raised on every call, also for a token refresh of the same user, so a remembered value that
    // still matches proves that the session was not replaced in between.
    ++generation_;
}

void SessionCoordinator::storeSession(const StoredSession& session) {
    if (!keychain_->saveSession(session))
        sessionWriteFailed(KeychainBackend::Availability::available);
}

void SessionCoordinator::sessionWriteFailed(KeychainBackend::Availability availability) {
    AppLogger::lifecycle().error(QStringLiteral(
        "keychain.session_write_failed — the sign-in works now but will not survive a restart"));
    if (onPersistenceFailed_)
        onPersistenceFailed_(availability);
}

std::optional<QString> SessionCoordinator::currentUserID() const {
    if (const auto& session = currentSession())
        return session->userID;
    return std::nullopt;
}

// MARK: tokens

QCoro::Task<QString> SessionCoordinator::validAccessToken() {
    const auto& session = currentSession();
    if (!session)
        throw APIError::notAuthenticated();
    // Negative for an expired token, which therefore takes the refresh path too. With 61 s left
    // the current token is returned; with exactly 60 s it is refreshed, as the comparison below is
    // strict.
    const double remaining =
        static_cast<double>(clock_->now().msecsTo(session->accessTokenExpiresAt)) / 1000.0;
    if (remaining > kRefreshMarginSeconds) {
        // A copy: g++ 12 moves from the operand of co_return even when it names a member.
        QString token = session->accessToken;
        co_return token;
    }
    // The token comes from the refresh's own result, since the current session may have been
    // replaced by the time this caller resumes.
    const StoredSession refreshed = co_await refreshedSession();
    co_return refreshed.accessToken;
}

QCoro::Task<QString> SessionCoordinator::refreshedAccessToken() {
    const StoredSession refreshed = co_await refreshedSession();
    co_return refreshed.accessToken;
}

QCoro::Task<StoredSession> SessionCoordinator::refreshedSession() {
    // Without a session a new refresh would dereference an empty optional. While one is running
    // the check is skipped: a caller arriving after a sign-out joins it and shares its failure.
    if (!inFlightRefresh_.isRunning() && !currentSession())
        throw APIError::notAuthenticated();
    // A caller arriving while a refresh runs joins it; the start below only runs when none does, and
    // then at once, while the session it reads is still the current one. The captures stay trivially
    // destructible: g++ 12 may destroy a co_await operand's temporaries twice.
    const quint64 generation = generation_;
    QCoro::Task<StoredSession> refresh =
        inFlightRefresh_.run([this, generation]() { return performRefresh(*currentSession(), generation); });
    co_return co_await std::move(refresh);
}

// `from` is a copy because the coordinator's session can be replaced during the wait, and the
// device id is read from it afterwards.
QCoro::Task<StoredSession> SessionCoordinator::performRefresh(StoredSession from, quint64 generation) {
    APISessionResponse response;
    try {
        response = co_await client_->refresh(from.refreshToken);
    } catch (const APIError& error) {
        if (endsSession(error)) {
            if (generation_ == generation) {
                AppLogger::network().error(QStringLiteral("Session invalidated: ") +
                                           loggedDescription(std::make_exception_ptr(error)));
                // Cleared before the handler runs, so a handler that looks at the state finds it
                // signed out.
                clearLocalSession();
                if (onInvalidated_)
                    onInvalidated_(error);
            } else {
                // The session this refresh was for is already gone; a refusal of it must not end the
                // session that holds now.
                AppLogger::network().info(
                    QStringLiteral("auth.stale_refresh_refused — the session it was for had already ended"));
            }
        }
        // Rethrown in every case, so the callers sharing this refresh learn that it failed even
        // when the session was kept.
        throw;
    }

    // The device id is carried over from the old session instead of being read from the keychain
    // again, so a rotation in the meantime does not alter it.
    StoredSession refreshed = sessionFrom(response, from.deviceID);

    // For example, a refresh started at generation 3 is overtaken by a sign-out that makes it 4; 4
    // differs from 3, so its answer is dropped.
    if (generation_ != generation) {
        // Signed out or signed in anew while the refresh ran: the old session must not come back.
        // Its fresh tokens belong to nobody now, so end them at the service as well.
        AppLogger::network().info(
            QStringLiteral("auth.stale_refresh_dropped — the session it was for had already ended"));
        // Client and token are parameters, not captures: parameters are kept in the coroutine's
        // frame, while captures would die with the lambda object when this function throws below.
        // Errors are swallowed because nobody waits for the outcome.
        auto orphan = [](std::shared_ptr<const CorvelAPIClient> client, QString token) -> QCoro::Task<void> {
            try {
                co_await client->logOut(std::move(token));
            } catch (...) {
            }
        };
        // Not awaited, so the callers get their error without waiting for this logout.
        orphan(client_, refreshed.refreshToken);
        throw APIError::notAuthenticated();
    }
    setSession(refreshed);
    storeSession(refreshed);
    co_return refreshed;
}

// MARK: entitlement and account

void SessionCoordinator::storeEntitlement(CachedEntitlement entitlement) {
    // The copy in memory is replaced first and stays valid when the keychain refuses the write;
    // only a restart loses it.
    cachedEntitlement_ = std::move(entitlement);
    if (!keychain_->saveCachedEntitlement(*cachedEntitlement_))
        AppLogger::lifecycle().error(QStringLiteral("keychain.entitlement_write_failed — recording offline "
                                                    "will rely on a fresh check after a restart"));
}

void SessionCoordinator::reportUpgradeRefusal(const std::exception_ptr& error) {
    if (!APIError::isUpgradeRequired(error) || !onUpgradeRequired_)
        return;
    // An exception_ptr can only be inspected by throwing it again. An upgrade refusal that is not
    // an APIError still reaches the handler, with no error attached.
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        onUpgradeRequired_(apiError);
    } catch (...) {
        onUpgradeRequired_(std::nullopt);
    }
}

QCoro::Task<std::optional<CachedEntitlement>> SessionCoordinator::refreshEntitlement() {
    // Noted before the first wait and compared after the last one. The user id serves here rather
    // than the generation, because validAccessToken may itself refresh the token and so raise the
    // generation for the same user.
    const std::optional<QString> owner = currentUserID();
    std::exception_ptr failure;
    try {
        const QString token = co_await validAccessToken();
        APIEntitlement entitlement = co_await client_->entitlement(token);
        // An answer for a user who is no longer signed in is not this account's entitlement.
        if (owner && currentUserID() == owner)
            storeEntitlement(CachedEntitlement{std::move(entitlement), clock_->now()});
        std::optional<CachedEntitlement> current = cachedEntitlement_; // a copy, see validAccessToken
        co_return current;
    } catch (...) {
        failure = std::current_exception();
    }
    reportUpgradeRefusal(failure);
    AppLogger::network().info(QStringLiteral("Entitlement refresh failed, keeping cached copy: ") +
                              loggedDescription(failure));
    // Read only now, after the failure: if a refused refresh ended the session, clearLocalSession
    // has emptied the cache and the caller gets none.
    std::optional<CachedEntitlement> kept = cachedEntitlement_;
    co_return kept;
}

QCoro::Task<APIAccount> SessionCoordinator::account() {
    const std::optional<QString> owner = currentUserID();
    std::exception_ptr failure;
    try {
        const QString token = co_await validAccessToken();
        APIAccount result = co_await client_->account(token);
        if (owner && currentUserID() == owner)
            storeEntitlement(CachedEntitlement{result.entitlement, clock_->now()});
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    reportUpgradeRefusal(failure);
    // There is no cached account to fall back on, so the caller gets the original error once the
    // upgrade handler has had its chance to hear of it.
    std::rethrow_exception(failure);
}

// MARK: recording gate

RecordingAuthorization SessionCoordinator::recordingAuthorization(const QDateTime& now) const {
    if (!isSignedIn())
        return RecordingAuthorization::signedOut();
    // A signed-in user whose entitlement has not been read yet may record; the missing entitlement
    // tells the caller that nothing was verified.
    if (!cachedEntitlement_)
        return RecordingAuthorization::allowed(std::nullopt);
    const double age = static_cast<double>(cachedEntitlement_->lastVerifiedAt.msecsTo(now)) / 1000.0;
    // At 604,799 s the cached entitlement still counts, at 604,800 s it no longer does.
    if (!(age < kRecordingGraceSeconds))
        return RecordingAuthorization::graceExpired();
    const APIEntitlement& entitlement = cachedEntitlement_->entitlement;
    const qint64 monthly = entitlement.monthlyRemainingSeconds();
    if (monthly < 0)
        return RecordingAuthorization::quotaExceeded(entitlement);
    // The smaller remainder decides. With 3600 s left this month and 8 s today the result is 8,
    // below the minimum of 10, so the quota counts as exceeded; without a daily remainder the 3600
    // s would allow the recording.
    qint64 remaining = monthly;
    if (const auto daily = entitlement.remainingDailySeconds(now))
        remaining = std::min(monthly, *daily);
    if (remaining >= kMinimumRecordingSeconds)
        return RecordingAuthorization::allowed(entitlement);
    return RecordingAuthorization::quotaExceeded(entitlement);
}

} // namespace corvel
