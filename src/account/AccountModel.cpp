/*
 * Holds the published account state (status, entitlement, recording authorization, update
 * requirement, messages) and runs the sign-in, sign-out and refresh flows that change it. Session
 * work goes to the shared SessionCoordinator, and its results come back through the setters, which
 * signal when a value changes. start() installs the coordinator's handlers and restores a stored
 * session; a fresh sign-in joins the same path through adoptSignIn and refreshAccount. The flows
 * are coroutines and the model may be destroyed while one waits, so members are touched after a
 * wait only behind a QPointer check. The refreshes also compare the user's id from before and
 * after the wait, which drops an answer meant for an earlier user.
 */
#include "account/AccountModel.h"

#include "account/AccountText.h"
#include "account/BrowserCallbackError.h"
#include "account/OAuthWebSignInService.h"
#include "account/ServiceURLPolicy.h"
#include "account/SessionCoordinator.h"
#include "account/WorkspaceCacheClearing.h"
#include "foundation/CancellationToken.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "notices/AppNotice.h"
#include "notices/AppNoticeCenter.h"
#include "notices/MinimumVersionGate.h"

#include <QUuid>

#include <algorithm>

namespace corvel {

namespace {

const QString kMethod = QStringLiteral("method");

// The type of a stored exception can only be examined by throwing it again. Cancelling arrives in
// two forms, as a cancelled token or as a browser callback error of kind cancelled, and both
// count. The pointer must not be null, since rethrowing a null one is undefined.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (const BrowserCallbackError& browserError) {
        return browserError.kind() == BrowserCallbackError::Kind::cancelled;
    } catch (...) {
    }
    return false;
}

// Equal versions compare equal with missing trailing components as 0; two missing minimums are equal.
bool sameMinimum(const std::optional<AppVersion>& a, const std::optional<AppVersion>& b) {
    // Once presence is known to match, the line below can dereference b whenever a holds a value.
    if (a.has_value() != b.has_value())
        return false;
    return !a || *a == *b;
}

} // namespace

// lastUsedSignInMethod_ is loaded from the parameter before the store is moved into its member.
// Members are initialised in declaration order, so that order in the class must stay as it is
// here.
AccountModel::AccountModel(std::shared_ptr<SessionCoordinator> coordinator,
                           WorkspaceCacheClearing* workspaceStore, AppNoticeCenter* noticeCenter,
                           LastUsedSignInMethodStore lastUsedMethodStore, Environment environment,
                           QObject* parent)
    : QObject(parent)
    , lastUsedSignInMethod_(lastUsedMethodStore.load())
    , coordinator_(std::move(coordinator))
    , lastUsedMethodStore_(std::move(lastUsedMethodStore))
    , workspaceStore_(workspaceStore)
    , noticeCenter_(noticeCenter)
    , environment_(std::move(environment)) {
    // Later code dereferences defaults without a check, so a missing one is filled in here. The
    // clock is dereferenced in the same way but gets no fallback: the caller has to supply it.
    if (!environment_.defaults)
        environment_.defaults = std::make_shared<UserDefaults>();
}

AccountModel::~AccountModel() {
    // The quota loop spends its time asleep on the clock, and cancelling its token is what ends
    // that sleep.
    quotaRefreshTask_.cancel();
}

// An app language of en or id decides by itself; anything else, or none, leaves it to the locale.
// With no app language, id_ID gives id and de_DE gives en; with the app language set to en, id_ID
// still gives en.
QString AccountModel::authEmailLanguage(const std::optional<QString>& appLanguage,
                                        const QString& localeName) {
    if (appLanguage == u"en")
        return QStringLiteral("en");
    if (appLanguage == u"id")
        return QStringLiteral("id");
    return localeName.toLower().startsWith(u"id") ? QStringLiteral("id") : QStringLiteral("en");
}

// MARK: published state

std::optional<QString> AccountModel::signedInUserID() const {
    if (const auto& user = status_.user())
        return user->id;
    return std::nullopt;
}

// The user's id is compared rather than the whole status, so replacing a provisional user with the
// full one for the same id keeps refreshedStalePeriodEnd_. The inbox is attached before the signal
// goes out, so listeners of statusChanged already find the new user's inbox in place.
void AccountModel::setStatus(Status status) {
    const std::optional<QString> before = signedInUserID();
    const bool changed = !(status_ == status);
    status_ = std::move(status);
    const std::optional<QString> after = signedInUserID();
    if (before != after)
        refreshedStalePeriodEnd_.reset();
    if (noticeCenter_)
        noticeCenter_->attachInbox(after);
    if (changed)
        Q_EMIT statusChanged();
}

// The advertised minimum is checked even when the entitlement is equal to the last one. Clearing
// the entitlement leaves the update requirement alone, because applyAdvertisedMinimumVersion
// returns early without one; signing out therefore does not lift it.
void AccountModel::setEntitlement(std::optional<APIEntitlement> entitlement) {
    const bool changed = entitlement_ != entitlement;
    entitlement_ = std::move(entitlement);
    if (changed)
        Q_EMIT entitlementChanged();
    applyAdvertisedMinimumVersion();
}

// The previous requirement is copied first because the advisory depends on the step from old to
// new, not on the new value alone.
void AccountModel::setUpdateRequirement(std::optional<UpdateRequirement> requirement) {
    const std::optional<UpdateRequirement> previous = updateRequirement_;
    updateRequirement_ = std::move(requirement);
    if (previous != updateRequirement_)
        Q_EMIT updateRequirementChanged();
    publishUpdateAdvisoryIfNeeded(previous);
}

// Returning early on an equal value means that the signal stands for a real change; the setters
// below follow the same rule. The owner's id is kept apart from this, in refreshAuthorization.
void AccountModel::setRecordingAuthorization(RecordingAuthorization authorization) {
    if (recordingAuthorization_ == authorization)
        return;
    recordingAuthorization_ = std::move(authorization);
    Q_EMIT recordingAuthorizationChanged();
}

void AccountModel::setBusy(bool busy) {
    if (isBusy_ == busy)
        return;
    isBusy_ = busy;
    Q_EMIT isBusyChanged();
}

void AccountModel::setErrorMessage(std::optional<QString> message) {
    if (errorMessage_ == message)
        return;
    errorMessage_ = std::move(message);
    Q_EMIT errorMessageChanged();
}

// Kept apart from errorMessage_, which each new attempt clears: this one tells why the service
// ended the session, and signOut clears it.
void AccountModel::setInvalidationMessage(std::optional<QString> message) {
    if (invalidationMessage_ == message)
        return;
    invalidationMessage_ = std::move(message);
    Q_EMIT invalidationMessageChanged();
}

// Raised when a sign-in meets a device conflict. Starting an email sign-in or a registration
// lowers it, and so does useNewDeviceIdentity.
void AccountModel::setNeedsDeviceIdentityRotation(bool needs) {
    if (needsDeviceIdentityRotation_ == needs)
        return;
    needsDeviceIdentityRotation_ = needs;
    Q_EMIT needsDeviceIdentityRotationChanged();
}

// Telemetry is optional; without a callback the event is dropped.
void AccountModel::record(const QString& event, const QMap<QString, QString>& parameters) {
    if (environment_.telemetry)
        environment_.telemetry(event, parameters);
}

// MARK: restore

QCoro::Task<void> AccountModel::start() {
    // The handle stays in the member, so a second call finds it valid and waits for the same
    // restore instead of installing the handlers and reading the session again.
    if (!startTask_.isValid()) {
        startTask_ = TaskHandle<void>::start(
            [guard = QPointer<AccountModel>(this)](CancellationToken) -> QCoro::Task<void> {
                if (guard)
                    co_await guard->restoreSession();
            });
    }
    // The wait uses a copy of the handle, so it does not depend on the member once this coroutine
    // is suspended.
    const TaskHandle<void> task = startTask_;
    co_await task.result();
}

QCoro::Task<void> AccountModel::restoreSession() {
    // The coordinator calls these while it is in the middle of its own work; the model's part runs
    // afterwards, on a later turn of the event loop.
    const QPointer<AccountModel> guard(this);
    SessionCoordinator* const coordinator = coordinator_.get();
    if (coordinator == nullptr) {
        co_return; // no coordinator, no session to restore
    }
    coordinator->setUpgradeRequiredHandler([guard](std::optional<APIError> error) {
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, error] {
                if (guard)
                    guard->recordUpgradeRefusal(error);
            },
            Qt::QueuedConnection);
    });
    // The task returned by handleRemoteInvalidation is dropped on purpose of control flow: a QCoro
    // task starts at once and runs on without its handle, so the state is reset within this turn
    // and the cache clearing finishes later.
    coordinator->setInvalidationHandler([guard](std::optional<APIError> error) {
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, error] {
                if (guard)
                    guard->handleRemoteInvalidation(error);
            },
            Qt::QueuedConnection);
    });
    // Unlike the two handlers above, this one runs within the coordinator's own call.
    // reportPersistenceFailure only deals with the notice center and does not call the
    // coordinator.
    coordinator->setPersistenceFailureHandler([guard](KeychainBackend::Availability availability) {
        if (guard)
            guard->reportPersistenceFailure(availability);
    });

    const std::optional<StoredSession> session = coordinator->currentSession();
    if (!session) {
        // A keychain that could not be read looks like no sign-in at all; say why instead.
        if (const KeychainBackend::Availability availability = coordinator->storageAvailability();
            availability != KeychainBackend::Availability::available)
            reportPersistenceFailure(availability);
        setStatus(Status::signedOut());
        co_await refreshAuthorization();
        co_return;
    }
    // Provisional until the service describes the user.
    setStatus(Status::signedIn(APIUser{session->userID, session->email, true, environment_.clock->now()}));
    // The cached entitlement is published before any request, so limits are known while the
    // account is still being fetched or cannot be reached. The status has to be set first, because
    // refreshAuthorization notes the signed-in user as the owner of its result.
    const auto& cached = coordinator->currentEntitlement();
    setEntitlement(cached ? std::optional(cached->entitlement) : std::nullopt);
    co_await refreshAuthorization();
    if (guard)
        co_await refreshAccount();
}

QCoro::Task<void> AccountModel::handleRemoteInvalidation(std::optional<APIError> error) {
    // The id has to be read before setStatus drops the user. It also makes a repeated invalidation
    // harmless to listeners: with nobody signed in there is no owner, so neither the signal nor
    // the cache clearing follows.
    const std::optional<QString> owner = signedInUserID();
    setStatus(Status::signedOut());
    setEntitlement(std::nullopt);
    setRecordingAuthorization(RecordingAuthorization::signedOut());
    setInvalidationMessage(error ? std::optional(error->errorDescription(*environment_.defaults))
                                 : std::nullopt);
    if (!owner)
        co_return;
    // Listeners hear of the end of the session before the cache is cleared, with the state already
    // signed out and the message already set.
    Q_EMIT sessionEndedRemotely(invalidationMessage_);
    co_await clearWorkspaceCache(*owner);
}

QCoro::Task<void> AccountModel::clearWorkspaceCache(QString ownerID) {
    // The store is read before the wait and no member is used after it, so this coroutine needs no
    // guard of its own.
    WorkspaceCacheClearing* const store = workspaceStore_;
    if (!store)
        co_return;
    try {
        co_await store->clearCachePreservingWAL(std::move(ownerID));
    } catch (...) {
        // The user is leaving either way; a cache that could not be cleared is cleared next time.
    }
}

void AccountModel::reportPersistenceFailure(KeychainBackend::Availability availability) {
    AppNoticeCenter* const center = noticeCenter_.data();
    // Leaving here does not set persistenceFailureReported_, so a failure met without a notice
    // center does not use up the one report.
    if (center == nullptr)
        return;
    const QString key = QString::fromLatin1(kKeychainNoticeKey);
    // Told once: while the notice shows, a later failure (every token refresh writes the session)
    // only rewords it in the language of the moment; once dismissed it stays away for this run.
    const QList<AppNotice>& shown = center->notices();
    const bool showing = std::any_of(shown.cbegin(), shown.cend(), [&key](const AppNotice& notice) {
        return notice.deduplicationKey == key;
    });
    if (persistenceFailureReported_ && !showing)
        return;
    persistenceFailureReported_ = true;
    // The default text also serves the available case: the keychain can be reached, yet keeping
    // the session failed.
    const char* message = "account_keychain_write_failed_message";
    switch (availability) {
    case KeychainBackend::Availability::missing:
        message = "account_keychain_missing_message";
        break;
    case KeychainBackend::Availability::locked:
        message = "account_keychain_locked_message";
        break;
    case KeychainBackend::Availability::available:
        break;
    }
    AppNotice notice;
    notice.id = QUuid::createUuid();
    // The id is new each time; the constant key is what the showing test above looks for, so the
    // two must stay the same.
    notice.deduplicationKey = key;
    notice.category = AppNoticeCategory::recordingNotice;
    notice.priority = AppNoticePriority::actionable;
    notice.title = LocalizationSupport::localizedString(QStringLiteral("account_keychain_write_failed_title"),
                                                        *environment_.defaults);
    notice.message =
        LocalizationSupport::localizedString(QString::fromLatin1(message), *environment_.defaults);
    notice.createdAt = environment_.clock->now();
    // The tray menu shows it while it is live, and the inbox keeps it: a sign-in that is not kept is
    // learnt of at the next start otherwise, as being signed out.
    notice.deliveryChannels = {AppNoticeDeliveryChannel::menuBar};
    notice.filesInInbox = true;
    center->publish(notice);
}

// MARK: account

QCoro::Task<void> AccountModel::refreshAccount() {
    const QPointer<AccountModel> guard(this);
    const std::shared_ptr<SessionCoordinator> coordinator = coordinator_;
    // The user asked about is noted before the wait. If A signs out and B signs in meanwhile, the
    // ids differ below and A's account is not published under B.
    const std::optional<QString> owner = signedInUserID();
    try {
        APIAccount account = co_await coordinator->account();
        if (!guard)
            co_return;
        // A late answer counts only while the same user is signed in and the session it was read
        // with still holds.
        const auto& session = coordinator->currentSession();
        if (signedInUserID() == owner && session && session->userID == account.user.id) {
            setStatus(Status::signedIn(account.user));
            setEntitlement(std::move(account.entitlement));
        }
    } catch (...) {
        // Offline, refused or too old: the state stays; the authorization is still recomputed.
    }
    // Reached on success and on failure alike, since the recording authorization also depends on
    // the current time and not just on a new answer.
    if (guard)
        co_await refreshAuthorization();
}

// Runs one operation with the busy flag raised and the old error cleared, and turns an exception
// into an error message. onFailure sees APIError alone and returns true when it has dealt with it;
// false, or no handler, leaves the general text to be shown. The result is false on failure and
// also when the model is gone by the end.
QCoro::Task<bool> AccountModel::perform(Operation operation, FailureHandler onFailure) {
    const QPointer<AccountModel> guard(this);
    setBusy(true);
    setErrorMessage(std::nullopt);
    std::exception_ptr failure;
    try {
        // The operation is a by-value parameter, so the closure lives in this coroutine's frame
        // for the whole wait. The coroutines made from these lambdas read their captures from that
        // closure and would be left without them if it ended sooner.
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception is stored and looked at only after this check, because both outcomes go on to
    // touch members and onFailure may hold a bare this.
    if (!guard)
        co_return false;
    if (!failure) {
        setBusy(false);
        co_return true;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        if (!onFailure || !onFailure(error))
            setErrorMessage(error.errorDescription(*environment_.defaults));
    } catch (...) {
        setErrorMessage(AccountText::errorDescription(failure, *environment_.defaults));
    }
    // Busy is lowered after the message is set, so whoever reacts to the end of the work already
    // finds the error in place.
    setBusy(false);
    co_return false;
}

// Returns true when the failure is fully dealt with here, which keeps perform from writing its
// general message. An address still to be verified is not shown as an error: the status moves on
// to awaiting verification instead. Other codes return false, except a device conflict, which also
// asks for a new device identity.
bool AccountModel::handleEmailFailure(const APIError& error, const QString& email) {
    if (error.code() == APIErrorCode::verificationRequired) {
        setStatus(Status::awaitingVerification(email));
        return true;
    }
    if (error.code() == APIErrorCode::unauthorized) {
        setErrorMessage(LocalizationSupport::localizedString(QStringLiteral("auth_invalid_credentials"),
                                                             *environment_.defaults));
        return true;
    }
    if (error.kind() == APIError::Kind::deviceConflict) {
        setNeedsDeviceIdentityRotation(true);
        setErrorMessage(error.errorDescription(*environment_.defaults));
        return true;
    }
    return false;
}

QCoro::Task<void> AccountModel::signIn(QString email, QString password) {
    setNeedsDeviceIdentityRotation(false);
    const QMap<QString, QString> parameters{{kMethod, QStringLiteral("email")}};
    record(QStringLiteral("sign_in_started"), parameters);
    // Operations are built before they are awaited: g++ 12 may destroy a co_await operand's
    // temporaries twice, and these closures own copies of their texts.
    const QPointer<AccountModel> guard(this);
    // The failure handler can capture this directly because perform calls it only after its own
    // guard check. The operation cannot: it resumes after the coordinator's answer, before any
    // such check, and so tests the guard itself.
    QCoro::Task<bool> attempt = perform(
        [guard, coordinator = coordinator_, email, password]() -> QCoro::Task<void> {
            const APIUser user = co_await coordinator->signIn(email, password);
            // Awaited inside the operation, so busy lasts until the account has been read as well.
            // refreshAccount swallows a failed account request, so that failure does not turn an
            // accepted sign-in into a failed one.
            if (guard)
                co_await guard->adoptSignIn(user, SignInMethod::email);
        },
        [this, email](const APIError& error) { return handleEmailFailure(error, email); });
    const bool succeeded = co_await std::move(attempt);
    if (guard)
        record(succeeded ? QStringLiteral("sign_in_completed") : QStringLiteral("sign_in_failed"),
               parameters);
}

// A successful registration signs nobody in; it moves the status to awaiting the email step, and
// verify completes the sign-in with a token. Without a language callback the email language falls
// back to en.
QCoro::Task<void> AccountModel::registerAccount(QString email, QString password) {
    const QPointer<AccountModel> guard(this);
    const std::shared_ptr<SessionCoordinator> coordinator = coordinator_;
    setNeedsDeviceIdentityRotation(false);
    setBusy(true);
    setErrorMessage(std::nullopt);
    const QString language =
        environment_.authEmailLanguage ? environment_.authEmailLanguage() : QStringLiteral("en");
    std::exception_ptr failure;
    try {
        co_await coordinator->registerAccount(std::move(email), std::move(password), language);
    } catch (...) {
        failure = std::current_exception();
    }
    // Neither outcome may be published once the model is gone, so the stored failure waits for
    // this check.
    if (!guard)
        co_return;
    if (failure)
        setErrorMessage(AccountText::errorDescription(failure, *environment_.defaults));
    else
        setStatus(Status::awaitingEmailCompletion());
    setBusy(false);
}

QCoro::Task<void> AccountModel::verify(QString token) {
    QCoro::Task<bool> attempt = perform(
        [guard = QPointer<AccountModel>(this), coordinator = coordinator_, token]() -> QCoro::Task<void> {
            const APIUser user = co_await coordinator->verify(token);
            if (guard)
                co_await guard->adoptSignIn(user, SignInMethod::email);
        });
    // The result is not needed: perform has already published any error, and adoptSignIn has
    // already run on success.
    co_await std::move(attempt);
}

// The last step shared by email, verification and provider sign-ins. The status must be set before
// refreshAccount, which takes the signed-in id as the owner of its request and would otherwise
// drop the answer. Without a method the last used one stays as it was.
QCoro::Task<void> AccountModel::adoptSignIn(APIUser user, std::optional<SignInMethod> method) {
    setStatus(Status::signedIn(std::move(user)));
    if (method)
        rememberSignIn(*method);
    co_await refreshAccount();
}

QCoro::Task<bool> AccountModel::requestPasswordReset(QString email) {
    // Tracks the request itself rather than perform's result, which is also false when the model
    // goes away during the wait. The closure may refer to this local because the attempt is
    // awaited before the frame ends.
    bool sent = false;
    const QString language =
        environment_.authEmailLanguage ? environment_.authEmailLanguage() : QStringLiteral("en");
    QCoro::Task<bool> attempt =
        perform([coordinator = coordinator_, email, language, &sent]() -> QCoro::Task<void> {
            co_await coordinator->requestPasswordReset(email, language);
            sent = true;
        });
    co_await std::move(attempt);
    co_return sent;
}

// Changes the model's view alone; the coordinator is not asked to end anything.
void AccountModel::returnToSignIn() {
    setStatus(Status::signedOut());
    setErrorMessage(std::nullopt);
}

// Runs to its end within the call, as nothing here waits. It only replaces the identity and clears
// the conflict; the sign-in that failed is not repeated.
QCoro::Task<void> AccountModel::useNewDeviceIdentity() {
    coordinator_->rotateDeviceIdentity();
    setNeedsDeviceIdentityRotation(false);
    setErrorMessage(std::nullopt);
    co_return;
}

// Refuses a second provider sign-in while any work is running. A true result leaves busy raised
// across the browser step, so every way out after it must lower it: awaitBrowserCallback does so
// without a callback, completeProviderSignIn after the exchange.
bool AccountModel::beginProviderSignIn() {
    if (isBusy_)
        return false;
    setBusy(true);
    setErrorMessage(std::nullopt);
    return true;
}

// Takes conflicts alone. A device conflict keeps its own text and asks for a new identity; any
// other conflict gets the general provider message. False hands the error back to perform.
bool AccountModel::handleProviderConflict(const APIError& error) {
    if (error.code() != APIErrorCode::conflict)
        return false;
    if (error.kind() == APIError::Kind::deviceConflict) {
        setNeedsDeviceIdentityRotation(true);
        setErrorMessage(error.errorDescription(*environment_.defaults));
    } else {
        setErrorMessage(LocalizationSupport::localizedString(QStringLiteral("auth_oauth_failed"),
                                                             *environment_.defaults));
    }
    return true;
}

void AccountModel::rememberSignIn(SignInMethod method) {
    // Saved each time, even when unchanged; the signal goes out only when the method differs from
    // the last one.
    lastUsedMethodStore_.save(method);
    if (lastUsedSignInMethod_ != method) {
        lastUsedSignInMethod_ = method;
        Q_EMIT lastUsedSignInMethodChanged();
    }
}

// Waits for the browser and returns its callback, or nothing after a cancellation, a failure or
// the model's end. In the first two cases busy is already lowered and any message set, so callers
// simply stop on an empty result.
template <class Callback>
QCoro::Task<std::optional<Callback>> AccountModel::awaitBrowserCallback(QCoro::Task<Callback> waiting,
                                                                        QMap<QString, QString> parameters) {
    const QPointer<AccountModel> guard(this);
    std::exception_ptr browserFailure;
    try {
        Callback callback = co_await std::move(waiting);
        if (!guard)
            co_return std::nullopt;
        co_return callback;
    } catch (...) {
        browserFailure = std::current_exception();
    }
    if (!guard)
        co_return std::nullopt;
    // Cancelling is the user's choice and not an error: it leaves no message and records no failed
    // sign-in, though sign_in_started has already been recorded.
    if (!isCancellation(browserFailure)) {
        setErrorMessage(AccountText::errorDescription(browserFailure, *environment_.defaults));
        record(QStringLiteral("sign_in_failed"), parameters);
    }
    setBusy(false);
    co_return std::nullopt;
}

// Exchanges the browser's callback for a session. Busy is still raised from beginProviderSignIn,
// so perform raising it again emits no signal.
QCoro::Task<void> AccountModel::completeProviderSignIn(Operation signIn, QMap<QString, QString> parameters) {
    const QPointer<AccountModel> guard(this);
    QCoro::Task<bool> attempt =
        perform(std::move(signIn), [this](const APIError& error) { return handleProviderConflict(error); });
    const bool succeeded = co_await std::move(attempt);
    if (!guard)
        co_return;
    record(succeeded ? QStringLiteral("sign_in_completed") : QStringLiteral("sign_in_failed"), parameters);
    setBusy(false);
}

QCoro::Task<void> AccountModel::signInWithApple(OAuthWebSignInService& service,
                                                CancellationToken cancellation) {
    // A refused start returns before any event is recorded, so a second click while busy does not
    // count as a started sign-in.
    if (!beginProviderSignIn())
        co_return;
    const QMap<QString, QString> parameters{{kMethod, QStringLiteral("apple")}};
    record(QStringLiteral("sign_in_started"), parameters);
    const std::optional<OAuthWebSignInService::AppleCallback> callback =
        co_await awaitBrowserCallback(service.signInWithApple(cancellation), parameters);
    if (!callback)
        co_return;
    // The callback and the coordinator are copied into the closure, so the exchange does not
    // depend on this model being alive; only adopting the user does.
    Operation signIn = [guard = QPointer<AccountModel>(this), coordinator = coordinator_,
                        callback = *callback]() -> QCoro::Task<void> {
        const APIUser user =
            co_await coordinator->signInWithApple(callback.code, callback.serverState, callback.clientState);
        if (guard)
            co_await guard->adoptSignIn(user, SignInMethod::apple);
    };
    co_await completeProviderSignIn(std::move(signIn), parameters);
}

QCoro::Task<void> AccountModel::signInWithOAuthProvider(QString provider, OAuthWebSignInService& service,
                                                        CancellationToken cancellation) {
    if (!beginProviderSignIn())
        co_return;
    // Any provider but google is recorded as other, so the caller's provider string itself does
    // not reach telemetry.
    const QMap<QString, QString> parameters{
        {kMethod, provider == u"google" ? QStringLiteral("google") : QStringLiteral("other")}};
    record(QStringLiteral("sign_in_started"), parameters);
    const std::optional<BrowserCallbackSession::Callback> callback =
        co_await awaitBrowserCallback(service.signIn(provider, cancellation), parameters);
    if (!callback)
        co_return;
    Operation signIn = [guard = QPointer<AccountModel>(this), coordinator = coordinator_, provider,
                        callback = *callback]() -> QCoro::Task<void> {
        const APIUser user = co_await coordinator->signInWithOAuth(provider, callback.code, callback.state);
        if (guard)
            co_await guard->adoptSignIn(user, signInMethodFromRawValue(provider));
    };
    co_await completeProviderSignIn(std::move(signIn), parameters);
}

QCoro::Task<void> AccountModel::signOut() {
    const QPointer<AccountModel> guard(this);
    const std::shared_ptr<SessionCoordinator> coordinator = coordinator_;
    setBusy(true);
    // The user's id is copied out before the wait: session is a reference into the coordinator,
    // whose state signOut may change. The id then names the cache to clear.
    const auto& session = coordinator->currentSession();
    const std::optional<QString> owner = session ? std::optional(session->userID) : std::nullopt;
    co_await coordinator->signOut();
    if (owner && guard)
        co_await clearWorkspaceCache(*owner);
    if (!guard)
        co_return;
    // Published only after the coordinator is done and the cache clearing has been tried, so
    // listeners of the signed-out status do not run ahead of either. Busy stays raised until the
    // whole state is reset.
    setStatus(Status::signedOut());
    setEntitlement(std::nullopt);
    setRecordingAuthorization(RecordingAuthorization::signedOut());
    setErrorMessage(std::nullopt);
    setInvalidationMessage(std::nullopt);
    setBusy(false);
    record(QStringLiteral("signed_out"));
}

// MARK: allowance

QCoro::Task<void> AccountModel::refreshAuthorization() {
    const std::optional<QString> ownerBefore = signedInUserID();
    RecordingAuthorization fresh = coordinator_->recordingAuthorization(environment_.clock->now());
    if (signedInUserID() != ownerBefore)
        co_return;
    // The old authorization and its owner are copied before they are overwritten, because
    // detecting a restored allowance needs both sides. If the owner went from nobody to A, a
    // better authorization belongs to a new user and is not announced.
    const RecordingAuthorization previous = recordingAuthorization_;
    const std::optional<QString> previousOwner = recordingAuthorizationOwnerID_;
    setRecordingAuthorization(std::move(fresh));
    recordingAuthorizationOwnerID_ = ownerBefore;
    if (previousOwner != ownerBefore)
        co_return; // a change of user is no restored allowance
    const auto restored =
        RecordingAllowanceRestored::detect(previous, recordingAuthorization_, environment_.clock->now());
    if (restored)
        Q_EMIT recordingAllowanceRestored(*restored);
}

// Returns true only when the entitlement was verified anew for the same user. If it was last
// verified at 10:00 and the answer still says 10:00, the result is false even though an
// entitlement came back; 10:05 gives true, and so does a first entitlement where there was none.
QCoro::Task<bool> AccountModel::refreshEntitlement() {
    if (status_.kind() != Status::Kind::signedIn)
        co_return false;
    const QPointer<AccountModel> guard(this);
    const std::shared_ptr<SessionCoordinator> coordinator = coordinator_;
    const std::optional<QString> owner = signedInUserID();
    const auto& before = coordinator->currentEntitlement();
    // Copied as a value before the wait, since before refers to the coordinator's own entitlement,
    // which the refresh may replace.
    const std::optional<QDateTime> previousVerifiedAt =
        before ? std::optional(before->lastVerifiedAt) : std::nullopt;
    const std::optional<CachedEntitlement> cached = co_await coordinator->refreshEntitlement();
    if (!guard || signedInUserID() != owner)
        co_return false;
    // Without an answer the published entitlement is set again, so a failed refresh does not take
    // away known limits.
    setEntitlement(cached ? std::optional(cached->entitlement) : entitlement_);
    co_await refreshAuthorization();
    if (!guard || signedInUserID() != owner || !cached)
        co_return false;
    co_return previousVerifiedAt != cached->lastVerifiedAt;
}

void AccountModel::startQuotaRefresh() {
    // A valid handle means that the loop was started before, so repeated calls do not add a second
    // one.
    if (quotaRefreshTask_.isValid())
        return;
    quotaRefreshTask_ =
        TaskHandle<void>::start([guard = QPointer<AccountModel>(this)](CancellationToken token) {
            // Both arms must yield a task, so a model that is already gone gets one that ends at
            // once.
            return guard ? guard->runQuotaRefresh(kQuotaRefreshIntervalSeconds, token)
                         : []() -> QCoro::Task<void> { co_return; }();
        });
}

QCoro::Task<void> AccountModel::runQuotaRefresh(double intervalSeconds, CancellationToken token) {
    // Checked after every wait: the model may be gone by then.
    const QPointer<AccountModel> guard(this);
    const std::shared_ptr<const AsyncClock> clock = environment_.clock;
    // The wait comes first, so the first check happens one interval after the start. The clock is
    // held locally because the model may be gone when the sleep ends.
    while (!token.isCancelled()) {
        try {
            co_await clock->sleep(intervalSeconds, token);
        } catch (const CancellationError&) {
            co_return;
        }
        if (token.isCancelled() || !guard)
            co_return;
        if (status_.kind() != Status::Kind::signedIn || !entitlement_)
            continue;
        const std::optional<QString> owner = signedInUserID();
        // A copy, because the refresh below replaces entitlement_ while the old period end is
        // still needed for comparison.
        const APIEntitlement current = *entitlement_;
        const QDateTime now = clock->now();
        // With a daily limit, a day that has ended calls for a refresh whatever the authorization
        // says. No marker is kept, so it is tried again at each interval until an entitlement with
        // a later dayEnd arrives.
        if (current.limits.transcriptionSecondsPerDay && current.dayEnd && now >= *current.dayEnd) {
            co_await refreshEntitlement();
            if (!guard)
                co_return;
            continue;
        }
        // The end of the period matters only while recording is blocked by the quota; otherwise
        // the loop just waits again.
        if (recordingAuthorization_.kind() != RecordingAuthorization::Kind::quotaExceeded)
            continue;
        // Asks once for each ended period. If the period ended at midnight and a confirmed answer
        // still carries that same end, the marker matches it and the next intervals stay quiet; a
        // different period end makes the test pass again when its time comes.
        if (now >= current.periodEnd && refreshedStalePeriodEnd_ != current.periodEnd) {
            const bool confirmed = co_await refreshEntitlement();
            if (!guard)
                co_return;
            // An unconfirmed refresh leaves the marker unset, so the next interval tries again.
            // The owner is compared because setStatus clears the marker on a change of user, and
            // the old user's period end must not be put back.
            if (confirmed && signedInUserID() == owner)
                refreshedStalePeriodEnd_ = current.periodEnd;
        }
    }
}

QCoro::Task<std::optional<APIEntitlement>> AccountModel::bestKnownEntitlement() {
    if (entitlement_) {
        // A copy: g++ 12 moves from the operand of co_return even when it names a member.
        std::optional<APIEntitlement> published = entitlement_;
        co_return published;
    }
    // The coordinator's cached entitlement serves only while none is published here.
    const auto& cached = coordinator_->currentEntitlement();
    co_return cached ? std::optional(cached->entitlement) : std::nullopt;
}

// A link from a refusal takes precedence over the one in the entitlement. The URL policy is
// applied to the chosen link alone; if that one may not be opened, the result is empty.
std::optional<QUrl> AccountModel::updateURL() const {
    std::optional<QUrl> candidate = refusedUpdateURL_;
    if (!candidate && entitlement_)
        candidate = entitlement_->updateURL;
    if (candidate && ServiceURLPolicy::mayOpen(*candidate, environment_.serviceBaseURL))
        return candidate;
    return std::nullopt;
}

std::optional<QUrl> AccountModel::upgradeURL() const {
    if (entitlement_ && entitlement_->upgradeURL &&
        ServiceURLPolicy::mayOpen(*entitlement_->upgradeURL, environment_.serviceBaseURL))
        return entitlement_->upgradeURL;
    return std::nullopt;
}

void AccountModel::recordUpgradeRefusal(const std::optional<APIError>& error) {
    const auto details = error ? error->upgradeRequirement() : std::nullopt;
    // An earlier refusal's link is kept when a later one brings none.
    if (details && details->updateURL)
        refusedUpdateURL_ = details->updateURL;
    std::optional<AppVersion> minimum;
    // The minimum named by the refusal comes first, then the one in the entitlement. A refusal
    // counts even without a known minimum: the requirement is then recorded with an empty one.
    if (details && details->minVersion)
        minimum = AppVersion::parse(*details->minVersion);
    else if (entitlement_ && entitlement_->minimumVersion)
        minimum = AppVersion::parse(*entitlement_->minimumVersion);
    setUpdateRequirement(MinimumVersionGate::stronger(
        updateRequirement_, UpdateRequirement{UpdateRequirementSource::refused, minimum}));
}

void AccountModel::applyAdvertisedMinimumVersion() {
    if (!entitlement_)
        return;
    std::optional<UpdateRequirement> candidate;
    if (entitlement_->minimumVersion && environment_.currentAppVersion) {
        // A minimum that does not parse gives no candidate. Running 1.4 against a minimum of 1.5
        // gives one; running 1.5 does not, as the comparison is strict.
        const auto minimum = AppVersion::parse(*entitlement_->minimumVersion);
        if (minimum && *environment_.currentAppVersion < *minimum)
            candidate = UpdateRequirement{UpdateRequirementSource::advertised, minimum};
    }
    setUpdateRequirement(MinimumVersionGate::stronger(updateRequirement_, candidate));
}

void AccountModel::publishUpdateAdvisoryIfNeeded(const std::optional<UpdateRequirement>& previous) {
    const auto& current = updateRequirement_;
    // Only an advertised requirement is announced as an advisory; a refused one is left to the
    // requirement's own signal.
    if (!current || current->source == UpdateRequirementSource::refused)
        return;
    // Keeps refreshes from repeating the notice. The first advertised minimum publishes, and so
    // does a move from 1.5 to 1.6, while 1.5 followed by 1.5.0 counts as the same and stays quiet.
    const bool publish = !previous || previous->source == UpdateRequirementSource::refused ||
                         !sameMinimum(previous->minimum, current->minimum);
    if (!publish || !noticeCenter_)
        return;
    noticeCenter_->publish(AppNotice::updateAdvisory(
        *environment_.defaults, current->minimum ? std::optional(current->minimum->raw()) : std::nullopt,
        environment_.clock->now()));
}

} // namespace corvel
