#include "detection/MeetingDetectionPromptModel.h"

#include "foundation/AppLogger.h"
#include "notices/AppNotice.h"
#include "notices/AppNoticeCenter.h"

namespace corvel {

MeetingDetectionPromptModel::MeetingDetectionPromptModel(AppNoticeCenter& noticeCenter,
                                                         const UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , noticeCenter_(noticeCenter)
    , defaults_(defaults) {}

QString MeetingDetectionPromptModel::noticeKey(const MeetingDetectionPrompt& prompt) {
    return QStringLiteral("meeting-detected:") + prompt.app.bundleID;
}

void MeetingDetectionPromptModel::present(const MeetingDetectionPrompt& prompt) {
    if (activePrompt_ == prompt) {
        return;
    }
    if (activePrompt_) {
        // The new presentation replaces the window; only the old notice goes.
        noticeCenter_.resolve(noticeKey(*activePrompt_));
    }
    AppLogger::ui().info(QStringLiteral("Meeting detection prompt model present ") + prompt.app.bundleID);
    activePromptOwnerID_ = noticeCenter_.inboxOwnerID();
    activePrompt_ = prompt;
    Q_EMIT activePromptChanged();
    // The shell's presentation reads the prompt and the notice under its key: both come first.
    noticeCenter_.publish(AppNotice::meetingDetected(defaults_, prompt));
    Q_EMIT windowPresentationRequested();
}

void MeetingDetectionPromptModel::clear() {
    if (!activePrompt_) {
        return;
    }
    AppLogger::ui().info(QStringLiteral("Meeting detection prompt model clear"));
    noticeCenter_.resolve(noticeKey(*activePrompt_));
    Q_EMIT windowDismissalRequested();
    activePromptOwnerID_.reset();
    activePrompt_.reset();
    Q_EMIT activePromptChanged();
}

void MeetingDetectionPromptModel::withdrawUnanswered(const QDateTime& at) {
    if (!activePrompt_) {
        return;
    }
    const AppNotice notice = AppNotice::callNotRecorded(defaults_, *activePrompt_, at);
    // Both absent counts as the same owner; a notice never lands in another account's inbox.
    if (activePromptOwnerID_ == noticeCenter_.inboxOwnerID()) {
        noticeCenter_.publishToInbox(notice);
    }
    clear();
}

} // namespace corvel
