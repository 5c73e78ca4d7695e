/*
 * Provides hand-written doubles for what the recording view model talks to: meeting detection, the
 * notes window and the finishing of a recording. They run no logic of their own beyond storing
 * what they are given, so a test acts on the view model and then reads their public fields. Those
 * fields can also be set beforehand to prepare a state.
 */
#pragma once

#include "support/FakeAnnouncer.h"
#include "support/FakePendingMeetings.h"

#include "recording/MeetingDetectionControlling.h"
#include "recording/NotesWindowRequesting.h"
#include "recording/RecordingSession.h"
#include "transcription/LiveTranscriptionResult.h"

#include <QStringList>

#include <optional>

namespace corvel::test {

// Meeting detection that records the calls it gets.
class FakeMeetingDetection final : public MeetingDetectionControlling {
public:
    void start() override { calls.append(QStringLiteral("start")); }
    void handleRecordingStarted() override { calls.append(QStringLiteral("recordingStarted")); }
    void handleRecordingStopped() override { calls.append(QStringLiteral("recordingStopped")); }
    void handlePreferencesChanged() override { calls.append(QStringLiteral("preferencesChanged")); }
    void reconsiderActiveCalls() override { calls.append(QStringLiteral("reconsider")); }
    // Queries are not logged; tests fill `withdrawals` themselves to make prompts appear pending.
    QStringList pendingPromptWithdrawals() const override { return withdrawals; }
    void completePromptWithdrawal(const QString& bundleID, bool callEnded) override {
        // Logs for example "withdraw:org.app:ended" when the call ended and "withdraw:org.app"
        // otherwise, then removes every entry for that id so it is no longer pending.
        calls.append(QStringLiteral("withdraw:") + bundleID +
                     (callEnded ? QStringLiteral(":ended") : QString()));
        withdrawals.removeAll(bundleID);
    }
    void clearPrompt() override { calls.append(QStringLiteral("clearPrompt")); }
    void cancelPendingMeetingEndedChecks() override { calls.append(QStringLiteral("cancelChecks")); }
    void cancelReminderAutoStop() override {
        calls.append(QStringLiteral("cancelAutoStop"));
        // Nothing in this class arms it again; a test that needs that sets the field.
        autoStopArmed = false;
    }
    void clearMeetingEndedReminder() override { calls.append(QStringLiteral("clearReminder")); }
    void setOnUnansweredMeetingEnded(UnansweredMeetingEndedHandler handler) override {
        onUnanswered = std::move(handler);
    }

    // What the reminder's auto-stop does when it runs out, while still armed.
    void fireAutoStop(const MeetingDetectionApp& app) {
        // Does nothing once the auto-stop is cancelled or while no handler is installed. Firing
        // does not disarm it, so a second call reaches the handler again.
        if (autoStopArmed && onUnanswered) {
            onUnanswered(app, 600.0);
        }
    }

    QStringList calls;
    QStringList withdrawals;
    bool autoStopArmed = true;
    UnansweredMeetingEndedHandler onUnanswered;
};

class FakeNotesWindow final : public NotesWindowRequesting {
public:
    QString recordingsFolderPath() const override { return path; }
    void setRecordingsFolderPath(const QString& value) override {
        path = value;
        // Counts each write, even one that repeats the same path. Assigning `path` directly, as
        // the fixture's SetUp() does, is not counted.
        ++pathWrites;
    }
    void requestSettingsDestination() override { ++settingsRequests; }

    QString path;
    int pathWrites = 0;
    int settingsRequests = 0;
};

// One call of the installed finishRecording.
struct FinishCall {
    RecordingSession session;
    // Empty when the finish was called without a pending meeting.
    std::optional<QUuid> pendingMeetingID;
    LiveTranscriptionResult liveResult;
};

} // namespace corvel::test
