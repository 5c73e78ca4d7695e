#pragma once

#include <QAbstractButton>

#include <functional>

class QLabel;

namespace corvel {

class AccountAvatar;
class AccountModel;
class UserDefaults;

// The sidebar's footer: the signed-in address with its avatar and status, or the account heading
// while signed out. A click opens the settings on the account page. Main thread.
class MeetingNotesAccountMenu : public QAbstractButton {
    Q_OBJECT

public:
    MeetingNotesAccountMenu(AccountModel& account, const UserDefaults& defaults,
                            std::function<void()> onOpenAccount, QWidget* parent = nullptr);

    void setSettingsActive(bool active);
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    AccountModel& account_;
    const UserDefaults& defaults_;
    AccountAvatar* avatar_;
    QLabel* title_;
    QLabel* status_;
    bool settingsActive_ = false;
};

} // namespace corvel
