#pragma once

#include "notices/MeetingDetectionApp.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace corvel {

// What the recording view model needs of meeting detection, its prompt and its meeting-ended
// reminder. Detection lives above the recording library; the composition root hands the view model
// an implementation. Main thread only.
class MeetingDetectionControlling {
public:
    // The app of a meeting-ended reminder that went unanswered, and how long it waited, in seconds.
    using UnansweredMeetingEndedHandler = std::function<void(const MeetingDetectionApp& app, double waited)>;

    virtual ~MeetingDetectionControlling() = default;

    // Starts detection once; later calls do nothing.
    virtual void start() = 0;
    virtual void handleRecordingStarted() = 0;
    virtual void handleRecordingStopped() = 0;
    virtual void handlePreferencesChanged() = 0;
    virtual void reconsiderActiveCalls() = 0;

    // The apps whose prompt waits to be withdrawn.
    virtual QStringList pendingPromptWithdrawals() const = 0;
    virtual void completePromptWithdrawal(const QString& bundleID, bool callEnded) = 0;
    // The prompt model's clear.
    virtual void clearPrompt() = 0;

    virtual void cancelPendingMeetingEndedChecks() = 0;
    // Cancels and forgets the reminder's auto-stop, so its unanswered callback never comes.
    virtual void cancelReminderAutoStop() = 0;
    // The reminder model's clear.
    virtual void clearMeetingEndedReminder() = 0;

    // Installed by the recording view model; called while recording when a reminder went unanswered.
    virtual void setOnUnansweredMeetingEnded(UnansweredMeetingEndedHandler handler) = 0;
};

} // namespace corvel
