#pragma once

#include "ui/sidebar/SidebarAccountStatus.h"

#include <QAbstractButton>

#include <functional>

class QLabel;

namespace corvel {

class AccountAvatar;
class AccountModel;
class CorvelSymbolView;
class UserDefaults;

// The sidebar's footer: signed in, the avatar, the address, the allowance line (red once recording
// time is used up) and the plan's badge; otherwise the account heading. A click opens the settings on
// the account page. Texts are worked out again at every refresh, at the moment `now` gives (the
// system time unless set). Main thread.
class MeetingNotesAccountMenu : public QAbstractButton {
    Q_OBJECT

public:
    MeetingNotesAccountMenu(AccountModel& account, const UserDefaults& defaults,
                            std::function<void()> onOpenAccount, QWidget* parent = nullptr);

    void setSettingsActive(bool active);
    // Where the status line reads the time from: the app's clock, so the footer judges the allowance
    // at the same moment as the account's recording gate.
    void setClock(std::function<QDateTime()> now);
    void refresh();

    // What the footer shows, for tests.
    bool isSignedInForm() const { return signedIn_; }
    const SidebarAccountStatus& accountStatus() const { return status_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QLabel* planBadge() const { return badge_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    void applyColors();
    void elideTexts();

    AccountModel& account_;
    const UserDefaults& defaults_;
    std::function<QDateTime()> now_;
    QLocale locale_;
    QTimeZone timeZone_;
    AccountAvatar* avatar_;
    CorvelSymbolView* person_;
    CorvelSymbolView* chevron_;
    QLabel* title_;
    QLabel* statusLabel_;
    QLabel* badge_;
    QString fullTitle_;
    QString fullStatus_;
    SidebarAccountStatus status_;
    bool signedIn_ = false;
    bool settingsActive_ = false;
};

} // namespace corvel
