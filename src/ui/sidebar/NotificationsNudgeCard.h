#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace corvel {

class AppPreferencesModel;
class ApplicationActivitySource;
class CorvelButton;
class SystemNotificationController;
class UserDefaults;

// The home page's card after a meeting prompt could not be shown: it names the app and the time and
// offers to turn notifications on (start the desktop's notification service) or, when they were
// refused, to open the notification settings (offered only with a known settings tool). Shown while
// an alert is missed, notifications are not authorised and the user has not dismissed it; the
// dismissal is kept in the preferences. Becoming active re-reads the authorisation. Main thread.
class NotificationsNudgeCard : public QWidget {
    Q_OBJECT

public:
    NotificationsNudgeCard(SystemNotificationController& controller, AppPreferencesModel& preferences,
                           ApplicationActivitySource* activity, const UserDefaults& defaults,
                           QWidget* parent = nullptr);

    // Whether the card shows for these values.
    static bool shows(bool hasMissedAlert, bool hasDismissed, bool isAuthorized);

    QLabel* titleLabel() const { return title_; }
    CorvelButton* actionButton() const { return action_; }
    QAbstractButton* dismissButton() const { return dismiss_; }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SystemNotificationController& controller_;
    AppPreferencesModel& preferences_;
    const UserDefaults& defaults_;
    QLabel* title_;
    QLabel* body_;
    CorvelButton* action_;
    QAbstractButton* dismiss_;
};

} // namespace corvel
