#pragma once

#include "assistant/AssistantSkillColor.h"
#include "assistant/NuvraContextProfile.h"
#include "assistant/NuvraContextScope.h"
#include "assistant/NuvraLatencyPolicy.h"
#include "assistant/NuvraRequestKind.h"
#include "assistant/NuvraResponseBudget.h"
#include "notes/ReusablePrompt.h"
#include "recording/RetryableOperation.h"

#include <QString>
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
        // The assistant beside the page: requests through the finaliser, the draft through the
        // pending meetings.
        std::function<void(const NuvraRequestKind& kind, NuvraContextProfile contextProfile,
                           NuvraResponseBudget responseBudget, NuvraLatencyPolicy latencyPolicy,
                           const std::optional<AssistantSkillColor>& skillColor, const QUuid& meetingID)>
            runPendingNuvra;
        std::function<void(const QString& question, const QUuid& meetingID)> runPendingMeetingQuestion;
        std::function<void(const QUuid& requestID, const QUuid& meetingID)> cancelPendingNuvraRequest;
        std::function<void(const QString& draft, const QUuid& meetingID)> updateAssistantDraft;
    };

    // Only while this computer records the meeting.
    std::function<void()> onStopMeeting;
    // Runs the stored retry only while it finishes this very meeting; a stored recording start or
    // another meeting's save is left alone and logged.
    std::function<void()> onRetrySave;
    std::function<void()> onDismiss;
    // Only while recording and no speech is heard.
    std::function<void()> onDismissSilenceWarning;

    // The assistant panel's, each for the meeting the actions were built for: its draft as it stood
    // then, and the draft's edits, prompts, questions and cancellations going to that meeting even
    // when another one is shown by the time they run.
    QString assistantDraft;
    std::function<void(const QString& draft)> onDraftChanged;
    std::function<void(const ReusablePrompt& prompt)> onRunPrompt;
    std::function<void(const QString& question)> onSubmitQuestion;
    std::function<void(const QUuid& requestID)> onCancel;

    static PendingMeetingPageActions make(const PendingMeeting& meeting, bool isNotHearingSpeech,
                                          Targets targets);
    // Whether a stored retry finishes the meeting with this id.
    static bool retryFinishes(const std::optional<RetryableOperation>& stored, const QUuid& meetingID);
    // A prompt about the current topic asks with the quick context, one about the whole meeting with
    // the extended one.
    static NuvraContextProfile contextProfile(NuvraContextScope scope);

private:
    static void addAssistantActions(PendingMeetingPageActions& actions, const PendingMeeting& meeting,
                                    const Targets& targets);
};

} // namespace corvel
