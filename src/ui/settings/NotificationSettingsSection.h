#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;

namespace corvel {

class AppPreferencesModel;
class ApplicationActivitySource;
class CorvelButton;
class CorvelSwitch;
class SystemNotificationController;
class UserDefaults;

// The notifications card: whether the desktop shows the app's notifications (a notification server
// owns its bus name, or the bus can start one), the one control that fits (open the desktop's
// notification settings when refused and a settings tool is known, else have the bus start a server, until
// it found none to start: then only "Blocked" shows) and four switches for the app's kinds of notification.
// The switches stay disabled and dimmed until notifications are allowed. Turning "meeting detected" or
// "meeting ended" off withdraws those already shown. The state is read again when the card comes on screen
// and when the app becomes active. Main thread.
class NotificationSettingsSection : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kDisabledOpacity = 0.5;

    // `startsController`: false for a controller the page made for itself, which must never take the
    // desktop's notification clicks from the app's own. `settingsAvailable` is read at each redraw.
    // Nothing is owned; all outlive the section (`activity` optional).
    NotificationSettingsSection(AppPreferencesModel& preferences, SystemNotificationController& controller,
                                bool startsController, const UserDefaults& defaults,
                                std::function<bool()> settingsAvailable, ApplicationActivitySource* activity,
                                QWidget* parent = nullptr);

    QLabel* status() const { return status_; }
    CorvelButton* enableButton() const { return enable_; }
    CorvelButton* openSettingsButton() const { return openSettings_; }
    // Meeting detected, meeting ended, quota warning, note ready.
    const QList<CorvelSwitch*>& switches() const { return switches_; }
    QWidget* switchesBox() const { return switchesBox_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void retranslate();

    AppPreferencesModel& preferences_;
    SystemNotificationController& controller_;
    bool startsController_;
    const UserDefaults& defaults_;
    std::function<bool()> settingsAvailable_;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* status_ = nullptr;
    CorvelButton* enable_ = nullptr;
    CorvelButton* openSettings_ = nullptr;
    QWidget* switchesBox_ = nullptr;
    QList<CorvelSwitch*> switches_;
    QList<QLabel*> rowTitles_;
    QList<QLabel*> rowDescriptions_;
};

} // namespace corvel
