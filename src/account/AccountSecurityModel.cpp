/*
 * Runs three coroutines that list an account's devices, revoke one, or sign out every device. Each
 * marks its work as in progress, emits `changed()`, fetches a token, calls the client, then
 * records the outcome and emits again. Exceptions from the token or client call are held in an
 * `exception_ptr` until the try block is left, then go to the log and the shown message. The model
 * may be destroyed during a wait, so a `QPointer` is checked before members are used again.
 */
#include "account/AccountSecurityModel.h"

#include "account/AccountText.h"
#include "api/APIError.h"
#include "api/CorvelAPIClient.h"
#include "foundation/AppLogger.h"
#include "foundation/UserDefaults.h"

#include <QPointer>

namespace corvel {

AccountSecurityModel::AccountSecurityModel(std::shared_ptr<const CorvelAPIClient> client,
                                           std::optional<QString> currentDeviceID,
                                           TokenProvider tokenProvider, SessionEnded onSessionEnded,
                                           std::shared_ptr<const UserDefaults> defaults, QObject* parent)
    : QObject(parent)
    , currentDeviceID_(std::move(currentDeviceID))
    , client_(std::move(client))
    , tokenProvider_(std::move(tokenProvider))
    , onSessionEnded_(std::move(onSessionEnded))
    , defaults_(std::move(defaults)) {
    // `fail()` dereferences `defaults_`, so a null argument is replaced by a fresh store here.
    if (!defaults_)
        defaults_ = std::make_shared<UserDefaults>();
}

// Rethrows the error to sort it by type, so `error` must not be null. An `APIError` without a
// service code counts as transport; other exception types fall through to the last return.
QString AccountSecurityModel::diagnose(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        if (const auto code = apiError.code())
            return QStringLiteral("code=") + apiErrorCodeRawValue(*code);
        return QStringLiteral("code=transport");
    } catch (...) {
    }
    return QStringLiteral("code=unexpected");
}

// Does not emit `changed()` itself; callers emit it once their progress flag is cleared, so views
// see both changes together.
void AccountSecurityModel::fail(const QString& event, const std::exception_ptr& error) {
    AppLogger::network().error(event + QLatin1Char(' ') + diagnose(error));
    errorMessage_ = AccountText::errorDescription(error, *defaults_);
}

QCoro::Task<void> AccountSecurityModel::load() {
    // A call made during a running load returns at once and does not wait for that load's result.
    if (isLoading_)
        co_return;
    // What the awaits need is copied first; `this` is touched again only while the guard holds.
    const QPointer<AccountSecurityModel> guard(this);
    const std::shared_ptr<const CorvelAPIClient> client = client_;
    const TokenProvider tokenProvider = tokenProvider_;
    isLoading_ = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    // Filled apart from `devices_`, so a failed load leaves the previous list in place.
    QList<APIDevice> active;
    try {
        const QString token = co_await tokenProvider();
        if (!guard)
            co_return;
        QCoro::Task<QList<APIDevice>> reading = client->devices(token);
        const QList<APIDevice> list = co_await std::move(reading);
        for (const APIDevice& device : list) {
            if (!device.revoked)
                active.append(device);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (!failure) {
        devices_ = active;
        errorMessage_.reset();
    }
    if (failure)
        fail(QStringLiteral("security.load_failed"), failure);
    isLoading_ = false;
    // Set after a failure too: it means an attempt has finished, not that `devices_` is filled.
    hasLoaded_ = true;
    Q_EMIT changed();
}

QCoro::Task<void> AccountSecurityModel::revoke(APIDevice device) {
    // The lock is per device: a repeated request for the same id is dropped, while different
    // devices can be revoked concurrently.
    if (busyDeviceIDs_.contains(device.id))
        co_return;
    busyDeviceIDs_.insert(device.id);
    Q_EMIT changed();
    // Ids match regardless of case, so "AB-1" equals "ab-1". With no known current id, the device
    // is treated as another one and the list is reloaded.
    const bool isCurrent = currentDeviceID_ && currentDeviceID_->compare(device.id, Qt::CaseInsensitive) == 0;
    const QPointer<AccountSecurityModel> guard(this);
    const std::shared_ptr<const CorvelAPIClient> client = client_;
    const TokenProvider tokenProvider = tokenProvider_;
    // Copied so that the callable outlives the model if ending the session destroys it.
    const SessionEnded onSessionEnded = onSessionEnded_;
    std::exception_ptr failure;
    try {
        const QString token = co_await tokenProvider();
        if (!guard)
            co_return;
        QCoro::Task<void> revoking = client->revokeDevice(device.id, token);
        co_await std::move(revoking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (failure) {
        fail(QStringLiteral("security.revoke_failed"), failure);
    } else {
        errorMessage_.reset();
        // Shows the cleared error before the next wait; the device stays marked busy until that
        // wait ends.
        Q_EMIT changed();
        if (isCurrent)
            co_await onSessionEnded();
        else
            co_await load();
        if (!guard)
            co_return;
    }
    busyDeviceIDs_.remove(device.id);
    Q_EMIT changed();
}

QCoro::Task<void> AccountSecurityModel::signOutEverywhere() {
    if (isSigningOutEverywhere_)
        co_return;
    const QPointer<AccountSecurityModel> guard(this);
    const std::shared_ptr<const CorvelAPIClient> client = client_;
    const TokenProvider tokenProvider = tokenProvider_;
    const SessionEnded onSessionEnded = onSessionEnded_;
    isSigningOutEverywhere_ = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        const QString token = co_await tokenProvider();
        if (!guard)
            co_return;
        QCoro::Task<void> signingOut = client->signOutAllDevices(token);
        co_await std::move(signingOut);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (failure) {
        fail(QStringLiteral("security.sign_out_all_failed"), failure);
    } else {
        errorMessage_.reset();
        Q_EMIT changed();
        // The flag stays set while the local session ends, which keeps a second request out until
        // then.
        co_await onSessionEnded();
        if (!guard)
            co_return;
    }
    isSigningOutEverywhere_ = false;
    Q_EMIT changed();
}

} // namespace corvel
