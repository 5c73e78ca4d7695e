#pragma once

#include "recording/MeetingDetectionControlling.h"

#include <QMetaObject>

namespace corvel {

class MeetingDetectionController;

// Meeting detection as the recording view model sees it: each call goes to the controller, or to
// the prompt or reminder model the controller presents into. Main thread only.
class MeetingDetectionControllerAdapter final : public MeetingDetectionControlling {
public:
    // Not owned: the composition root keeps the controller alive longer than this adapter.
    explicit MeetingDetectionControllerAdapter(MeetingDetectionController& controller);
    ~MeetingDetectionControllerAdapter() override;

    void start() override;
    void handleRecordingStarted() override;
    void handleRecordingStopped() override;
    void handlePreferencesChanged() override;
    void reconsiderActiveCalls() override;

    QStringList pendingPromptWithdrawals() const override;
    void completePromptWithdrawal(const QString& bundleID, bool callEnded) override;
    void clearPrompt() override;

    void cancelPendingMeetingEndedChecks() override;
    void cancelReminderAutoStop() override;
    void clearMeetingEndedReminder() override;

    void setOnUnansweredMeetingEnded(UnansweredMeetingEndedHandler handler) override;

private:
    MeetingDetectionController& controller_;
    // The one handler of an unanswered meeting end; replaced, never stacked.
    QMetaObject::Connection unansweredHandler_;
};

} // namespace corvel
