#pragma once

#include "api/APIDevice.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class CorvelAPIClient;
class UserDefaults;

// The account's signed-in devices for the security settings: list them, revoke one, sign out every
// device. Revoking this installation or signing out everywhere ends the local session through
// `onSessionEnded`. Operations never throw; failures show in `errorMessage`, worded in the app language
// current in `defaults`, and the log. Main thread.
class AccountSecurityModel final : public QObject {
    Q_OBJECT

public:
    using TokenProvider = std::function<QCoro::Task<QString>()>;
    using SessionEnded = std::function<QCoro::Task<void>()>;

    AccountSecurityModel(std::shared_ptr<const CorvelAPIClient> client,
                         std::optional<QString> currentDeviceID, TokenProvider tokenProvider,
                         SessionEnded onSessionEnded, std::shared_ptr<const UserDefaults> defaults,
                         QObject* parent = nullptr);

    const QList<APIDevice>& devices() const { return devices_; }
    bool isLoading() const { return isLoading_; }
    const QSet<QString>& busyDeviceIDs() const { return busyDeviceIDs_; }
    bool isSigningOutEverywhere() const { return isSigningOutEverywhere_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool hasLoaded() const { return hasLoaded_; }
    // This installation's device id, fixed for the model's life; none when it could not be read.
    const std::optional<QString>& currentDeviceID() const { return currentDeviceID_; }

    QCoro::Task<void> load();
    QCoro::Task<void> revoke(APIDevice device);
    QCoro::Task<void> signOutEverywhere();

    // "code=unexpected", "code=transport" or "code=" and the service's code.
    static QString diagnose(const std::exception_ptr& error);

Q_SIGNALS:
    void changed();

private:
    void fail(const QString& event, const std::exception_ptr& error);

    QList<APIDevice> devices_;
    bool isLoading_ = false;
    QSet<QString> busyDeviceIDs_;
    bool isSigningOutEverywhere_ = false;
    std::optional<QString> errorMessage_;
    bool hasLoaded_ = false;
    std::optional<QString> currentDeviceID_;
    std::shared_ptr<const CorvelAPIClient> client_;
    TokenProvider tokenProvider_;
    SessionEnded onSessionEnded_;
    std::shared_ptr<const UserDefaults> defaults_;
};

} // namespace corvel
