#pragma once

#include "notices/MeetingDetectionPrompt.h"
#include "notices/MissedMeetingAlert.h"
#include "notices/SystemNotificationAction.h"
#include "notices/SystemNotificationAuthorizationState.h"

#include "platform/FreedesktopNotificationCenter.h"
#include "platform/NotificationCategory.h"
#include "platform/NotificationCenterDelegate.h"
#include "platform/NotificationContent.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace corvel {

class UserDefaults;

// The application's one voice towards the desktop's notification server:
// registers the categories and their buttons, follows whether notifications
// can be shown, posts and removes the product's notifications, keeps its own
// kinds off the screen while the app is active, and turns clicks into
// `SystemNotificationAction`s. Main thread only.
class SystemNotificationController : public QObject, public NotificationCenterDelegate {
    Q_OBJECT

public:
    using ActionHandler = std::function<void(const SystemNotificationAction&)>;

    // `defaults` holds the application language; `meetingAppBundleIDs` are the bundle ids of the
    // meeting application catalogue.
    SystemNotificationController(FreedesktopNotificationCenter& center, const UserDefaults& defaults,
                                 QStringList meetingAppBundleIDs = {}, QObject* parent = nullptr);
    ~SystemNotificationController() override;

    SystemNotificationController(const SystemNotificationController&) = delete;
    SystemNotificationController& operator=(const SystemNotificationController&) = delete;

    static const QSet<QString>& inAppSurfaceCategories();
    // The eight categories with their buttons, titled in the language current in `defaults`.
    static QList<NotificationCategory> makeCategories(const UserDefaults& defaults);

    SystemNotificationAuthorizationState authorizationState() const { return authorizationState_; }
    // The last request found no notification server the bus could start, and none runs since: asking
    // again changes nothing until the desktop gets one. Cleared once notifications are authorised.
    bool requestRefused() const { return requestRefused_; }
    const std::optional<MissedMeetingAlert>& missedMeetingAlert() const { return missedMeetingAlert_; }
    void setMissedMeetingAlert(const std::optional<MissedMeetingAlert>& alert);
    bool hasStarted() const { return hasStarted_; }
    const std::optional<SystemNotificationAction>& pendingAction() const { return pendingAction_; }

    // Replaces the handler; an action that arrived before is handed over now.
    void setOnAction(ActionHandler handler);
    // Replaces how the desktop's notification settings are opened.
    void setSettingsOpener(std::function<void()> opener);

    void start();
    void refreshAuthorizationStatus();
    void requestAuthorization();
    QCoro::Task<bool> canDeliver();
    QCoro::Task<bool> add(NotificationContent content, QString identifier);

    QCoro::Task<bool> deliverMeetingDetected(MeetingDetectionPrompt prompt);
    // Texts are the reminder's own, already localised title and message.
    QCoro::Task<bool> deliverMeetingEnded(QString title, QString message);
    QCoro::Task<bool> deliverQuotaWarning(QUuid sessionID, qint64 thresholdSeconds, QString title,
                                          QString detail);
    // `isCurrentOwner` says whether the record's account is still signed in.
    QCoro::Task<bool> deliverAllowanceRestored(QString title, QString message,
                                               std::function<bool()> isCurrentOwner);

    // `stopMessage` is the stop notice's message; `restartable` is a stop at
    // the session maximum, which offers to start a new recording.
    NotificationContent recordingStoppedContent(const QString& stopMessage, bool restartable) const;
    NotificationContent noteReadyContent(const QString& noteID, const QString& ownerID,
                                         const std::optional<QString>& title) const;
    NotificationContent signedOutContent(const std::optional<QString>& reason) const;
    static QString quotaWarningIdentifier(const QUuid& sessionID, qint64 thresholdSeconds);

    void removeNotification(const QString& identifier);
    void removeMeetingDetectedNotifications();
    void openSystemNotificationSettings();

    bool shouldPresentWhileActive(const NotificationContent& content) override;
    void didReceive(const NotificationResponse& response) override;

Q_SIGNALS:
    void authorizationStateChanged();
    void requestRefusedChanged();
    void missedMeetingAlertChanged();

private:
    QCoro::Task<> refreshTask();
    QCoro::Task<> requestAuthorizationTask();
    void setAuthorizationState(SystemNotificationAuthorizationState state);
    void setRequestRefused(bool refused);

    FreedesktopNotificationCenter& center_;
    const UserDefaults& defaults_;
    QStringList meetingAppBundleIDs_;
    SystemNotificationAuthorizationState authorizationState_ =
        SystemNotificationAuthorizationState::notDetermined;
    std::optional<MissedMeetingAlert> missedMeetingAlert_;
    ActionHandler onAction_;
    std::function<void()> settingsOpener_;
    bool hasStarted_ = false;
    bool requestRefused_ = false;
    // Numbers the authorization checks: checks overlap (the window showing, the app coming to the
    // front, a delivery) and an older one can answer last, so only the newest one's answer is kept.
    quint64 authorizationCheck_ = 0;
    std::optional<SystemNotificationAction> pendingAction_;
};

} // namespace corvel
