#pragma once

#include "detection/MeetingEndedReminder.h"

#include <QObject>

#include <memory>
#include <optional>

namespace corvel {

class AppNoticeCenter;
class UserDefaults;

// The one meeting-ended reminder on screen during a recording, mirrored as the urgent
// "meeting-ended" notice for the menu bar and its icon. The auto-stop timer lives in the
// controller, not here. Main thread only.
class MeetingEndedReminderModel : public QObject {
    Q_OBJECT

public:
    // Not owned: the composition root keeps the notice centre and the defaults alive longer than
    // this model. An initial reminder's notice is published at once, without log or callback.
    MeetingEndedReminderModel(AppNoticeCenter& noticeCenter, const UserDefaults& defaults,
                              std::optional<MeetingEndedReminder> activeReminder = std::nullopt,
                              QObject* parent = nullptr);

    const std::optional<MeetingEndedReminder>& activeReminder() const { return activeReminder_; }

    // Makes `reminder` the active one; nothing when it already is.
    void present(const MeetingEndedReminder& reminder);
    // Removes the reminder and every live meeting-ended notice; nothing without a reminder.
    void clear();

Q_SIGNALS:
    void activeReminderChanged();
    // For the shell: deliver or withdraw the meeting-ended system notification.
    void systemNotificationPresentationRequested(const MeetingEndedReminder& reminder);
    void systemNotificationDismissalRequested();

private:
    void publishNotice(const MeetingEndedReminder& reminder);

    AppNoticeCenter& noticeCenter_;
    const UserDefaults& defaults_;
    std::optional<MeetingEndedReminder> activeReminder_;
};

} // namespace corvel
