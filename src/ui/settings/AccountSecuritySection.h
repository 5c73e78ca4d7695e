#pragma once

#include "api/APIDevice.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace corvel {

class AccountSecurityModel;
class AsyncClock;
class CorvelButton;
class UserDefaults;

// The devices card of the account page: the devices signed in to the account (this computer badged),
// a revoke per device and sign-out on every device, each after a confirmation. Loads the list each
// time it comes on screen, in a task cancelled when it leaves; failures show as one error line from
// the model. Revocations and sign-out run on to their end when the page goes. Main thread.
class AccountSecuritySection : public QWidget {
    Q_OBJECT

public:
    // The desktop platform of this build, left out of a device's line like any unnamed one.
    static constexpr QStringView kOwnPlatform = u"linux";

    // Not owned; all outlive the section.
    AccountSecuritySection(AccountSecurityModel& model, const UserDefaults& defaults, const AsyncClock& clock,
                           QWidget* parent = nullptr);
    ~AccountSecuritySection() override;

    static QString deviceName(const APIDevice& device, const UserDefaults& defaults);
    // Platform (not ours), then when last active or else when added, joined with " · "; none when empty.
    static std::optional<QString> subtitle(const APIDevice& device, const QDateTime& now,
                                           const UserDefaults& defaults);
    bool isThisDevice(const APIDevice& device) const;

    QLabel* errorLine() const { return error_; }
    QLabel* emptyText() const { return empty_; }
    QWidget* loadingIndicator() const { return loading_; }
    // The revoke button of a device row, or none (busy, or no such row).
    CorvelButton* revokeButton(const QString& deviceID) const;
    QWidget* row(const QString& deviceID) const;
    CorvelButton* signOutEverywhereButton() const { return signOutEverywhere_; }
    QWidget* signOutEverywhereIndicator() const { return signingOut_; }
    QMessageBox* confirmation() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* buildRow(const APIDevice& device);
    void confirmRevoke(const APIDevice& device);
    void confirmSignOutEverywhere();
    QMessageBox* ask(const QString& title, const QString& message, const QString& confirmTitle);

    AccountSecurityModel& model_;
    const UserDefaults& defaults_;
    const AsyncClock& clock_;
    QLabel* error_ = nullptr;
    QLabel* title_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QWidget* rows_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* loading_ = nullptr;
    QLabel* everywhereTitle_ = nullptr;
    QLabel* everywhereDetail_ = nullptr;
    CorvelButton* signOutEverywhere_ = nullptr;
    QWidget* signingOut_ = nullptr;
    QPointer<QMessageBox> confirmation_;
};

} // namespace corvel
