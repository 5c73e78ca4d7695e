/*
 * Holds at most one meeting-ended reminder and keeps the notice centre and the signal listeners in
 * step with it. Presenting stores the reminder, announces the change, publishes the notice and
 * then requests the system notification; clearing takes the notice back before it drops the
 * reminder and emits its signals.
 */
#include "detection/MeetingEndedReminderModel.h"

#include "foundation/AppLogger.h"
#include "notices/AppNotice.h"
#include "notices/AppNoticeCenter.h"

#include <QUuid>

namespace corvel {

MeetingEndedReminderModel::MeetingEndedReminderModel(AppNoticeCenter& noticeCenter,
                                                     const UserDefaults& defaults,
                                                     std::optional<MeetingEndedReminder> activeReminder,
                                                     QObject* parent)
    : QObject(parent)
    , noticeCenter_(noticeCenter)
    , defaults_(defaults)
    , activeReminder_(std::move(activeReminder)) {
    if (activeReminder_) {
        publishNotice(*activeReminder_);
    }
}

void MeetingEndedReminderModel::publishNotice(const MeetingEndedReminder& reminder) {
    AppNotice notice;
    notice.id = QUuid::createUuid();
    // One key for every application: a newer reminder's notice replaces an older one.
    notice.deduplicationKey = QStringLiteral("meeting-ended");
    notice.category = AppNoticeCategory::meetingEnded;
    notice.priority = AppNoticePriority::urgent;
    notice.title = reminder.title(defaults_);
    notice.message = reminder.message(defaults_);
    // Dated by the meeting's end, not by the moment of publishing.
    notice.createdAt = reminder.endedAt;
    notice.deliveryChannels = {AppNoticeDeliveryChannel::menuBar, AppNoticeDeliveryChannel::menuBarIcon};
    notice.filesInInbox = false;
    noticeCenter_.publish(notice);
}

void MeetingEndedReminderModel::present(const MeetingEndedReminder& reminder) {
    // The whole reminder is compared, so the same app with a different end time or delay counts as
    // new and is presented again.
    if (activeReminder_ == reminder) {
        return;
    }
    AppLogger::ui().info(QStringLiteral("Meeting ended reminder present ") + reminder.app.bundleID);
    activeReminder_ = reminder;
    Q_EMIT activeReminderChanged();
    publishNotice(reminder);
    Q_EMIT systemNotificationPresentationRequested(reminder);
}

void MeetingEndedReminderModel::clear() {
    if (!activeReminder_) {
        return;
    }
    AppLogger::ui().info(QStringLiteral("Meeting ended reminder clear"));
    noticeCenter_.resolve(AppNoticeCategory::meetingEnded);
    // Reset before both signals, so directly connected slots already find no active reminder.
    activeReminder_.reset();
    Q_EMIT activeReminderChanged();
    Q_EMIT systemNotificationDismissalRequested();
}

} // namespace corvel
