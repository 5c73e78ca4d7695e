#pragma once

#include "account/AccountModel.h"
#include "api/APIEntitlement.h"

#include <QDateTime>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
#include <QMessageBox>
class QVBoxLayout;

namespace corvel {

class AsyncClock;
class AuthFormView;
class CorvelButton;
class EntitlementSummaryView;
class ExternalURLOpener;
class UserDefaults;

// The account block of the settings: for a signed-in user who is signed in, the plan and usage summary,
// why recording is blocked and a sign-out that asks first; while a link is awaited, a banner with the
// address; otherwise a card that asks the user to sign in. Refreshes the account each time it comes
// on screen while signed in. Drives only the account model. Main thread.
class AccountSettingsSection : public QWidget {
    Q_OBJECT

public:
    // Below this many seconds of recording left, the allowance counts as used up.
    static constexpr qint64 kUsedUpSeconds = 10;

    AccountSettingsSection(AccountModel& account, const UserDefaults& defaults, const AsyncClock& clock,
                           ExternalURLOpener* opener, QWidget* parent = nullptr);

    // The monthly remainder, or the smaller daily one while the day has not ended and the month is not
    // overdrawn.
    static qint64 remainingRecordingSeconds(const APIEntitlement& entitlement, const QDateTime& now);
    // None for the top plans, and none while the day's allowance (not the month's) is used up.
    static std::optional<QUrl> upgradeURL(const APIEntitlement& entitlement, const QDateTime& now);
    // The warning shown once the allowance is used up; none while time remains.
    static std::optional<QString> quotaBannerText(const APIEntitlement& entitlement,
                                                  const UserDefaults& defaults, const QDateTime& now);

    CorvelButton* signOutButton() const { return signOut_; }
    EntitlementSummaryView* summary() const { return summary_; }
    QMessageBox* signOutConfirmation() const { return confirmation_; }
    QWidget* body() const { return body_; }
    // The embedded sign-in form while the account is signed out (and the section has an opener).
    AuthFormView* signInForm() const { return form_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What the section shows; a status change that keeps it keeps the body.
    enum class Body { signedIn, awaitingVerification, signedOut };
    static Body bodyFor(AccountModel::Status::Kind status);

    void rebuild();
    QWidget* buildSignedIn(const QString& email);
    QWidget* buildSignedOut();
    void confirmSignOut();

    AccountModel& account_;
    const UserDefaults& defaults_;
    const AsyncClock& clock_;
    ExternalURLOpener* opener_;
    QLabel* title_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QWidget* body_ = nullptr;
    Body shownBody_ = Body::signedOut;
    QLabel* help_ = nullptr;
    AuthFormView* form_ = nullptr;
    CorvelButton* signOut_ = nullptr;
    EntitlementSummaryView* summary_ = nullptr;
    QPointer<QMessageBox> confirmation_;
};

} // namespace corvel
