#include "account/AccountSecurityModel.h"

#include "account/AccountText.h"
#include "api/APIError.h"
#include "api/CorvelAPIClient.h"
#include "foundation/AppLogger.h"
#include "foundation/UserDefaults.h"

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
    if (!defaults_)
        defaults_ = std::make_shared<UserDefaults>();
}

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

void AccountSecurityModel::fail(const QString& event, const std::exception_ptr& error) {
    AppLogger::network().error(event + QLatin1Char(' ') + diagnose(error));
    errorMessage_ = AccountText::errorDescription(error, *defaults_);
}

QCoro::Task<void> AccountSecurityModel::load() {
    if (isLoading_)
        co_return;
    isLoading_ = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        const QString token = co_await tokenProvider_();
        QCoro::Task<QList<APIDevice>> reading = client_->devices(token);
        const QList<APIDevice> list = co_await std::move(reading);
        QList<APIDevice> active;
        for (const APIDevice& device : list) {
            if (!device.revoked)
                active.append(device);
        }
        devices_ = active;
        errorMessage_.reset();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        fail(QStringLiteral("security.load_failed"), failure);
    isLoading_ = false;
    hasLoaded_ = true;
    Q_EMIT changed();
}

QCoro::Task<void> AccountSecurityModel::revoke(APIDevice device) {
    if (busyDeviceIDs_.contains(device.id))
        co_return;
    busyDeviceIDs_.insert(device.id);
    Q_EMIT changed();
    const bool isCurrent = currentDeviceID_ && currentDeviceID_->compare(device.id, Qt::CaseInsensitive) == 0;
    std::exception_ptr failure;
    try {
        const QString token = co_await tokenProvider_();
        QCoro::Task<void> revoking = client_->revokeDevice(device.id, token);
        co_await std::move(revoking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        fail(QStringLiteral("security.revoke_failed"), failure);
    } else {
        errorMessage_.reset();
        Q_EMIT changed();
        if (isCurrent)
            co_await onSessionEnded_();
        else
            co_await load();
    }
    busyDeviceIDs_.remove(device.id);
    Q_EMIT changed();
}

QCoro::Task<void> AccountSecurityModel::signOutEverywhere() {
    if (isSigningOutEverywhere_)
        co_return;
    isSigningOutEverywhere_ = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        const QString token = co_await tokenProvider_();
        QCoro::Task<void> signingOut = client_->signOutAllDevices(token);
        co_await std::move(signingOut);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        fail(QStringLiteral("security.sign_out_all_failed"), failure);
    } else {
        errorMessage_.reset();
        Q_EMIT changed();
        co_await onSessionEnded_();
    }
    isSigningOutEverywhere_ = false;
    Q_EMIT changed();
}

} // namespace corvel
