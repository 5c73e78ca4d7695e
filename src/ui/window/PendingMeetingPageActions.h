#pragma once

#include "assistant/NuvraContextProfile.h"
#include "assistant/NuvraContextScope.h"
#include "recording/RetryableOperation.h"

#include <QUuid>

#include <functional>
#include <optional>

namespace corvel {

struct PendingMeeting;

// The actions of a pending meeting's page, built from the meeting as it stands, whether the recorder
// hears speech, and the retry the recording flow has stored. An absent action is an empty function.
// Main thread.
struct PendingMeetingPageActions {
    // Where the actions go (the recording view model and the finaliser in the window).
    struct Targets {
        std::function<void()> stopRecording;
        std::function<std::optional<RetryableOperation>()> storedRetry;
        std::function<void()> retryLastOperation;
        std::function<void(const QUuid& meetingID)> dismissPendingRecording;
        std::function<void()> dismissSilenceWarning;
    };

    // Only while this computer records the meeting.
    std::function<void()> onStopMeeting;
    // Runs the stored retry only while it finishes this very meeting; a stored recording start or
    // another meeting's save is left alone and logged.
    std::function<void()> onRetrySave;
    std::function<void()> onDismiss;
    // Only while recording and no speech is heard.
    std::function<void()> onDismissSilenceWarning;

    static PendingMeetingPageActions make(const PendingMeeting& meeting, bool isNotHearingSpeech,
                                          Targets targets);
    // Whether a stored retry finishes the meeting with this id.
    static bool retryFinishes(const std::optional<RetryableOperation>& stored, const QUuid& meetingID);
    // A prompt about the current topic asks with the quick context, one about the whole meeting with
    // the extended one.
    static NuvraContextProfile contextProfile(NuvraContextScope scope);
};

} // namespace corvel
