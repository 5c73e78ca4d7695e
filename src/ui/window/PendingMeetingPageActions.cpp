#include "ui/window/PendingMeetingPageActions.h"

#include "detection/pending/PendingMeeting.h"
#include "foundation/AppLogger.h"

namespace corvel {

bool PendingMeetingPageActions::retryFinishes(const std::optional<RetryableOperation>& stored,
                                              const QUuid& meetingID) {
    if (!stored) {
        return false;
    }
    const RetryableOperation::FinishRecording* finishing = stored->finishing();
    return finishing != nullptr && finishing->pendingMeetingID == meetingID;
}

PendingMeetingPageActions PendingMeetingPageActions::make(const PendingMeeting& meeting,
                                                          bool isNotHearingSpeech, Targets targets) {
    PendingMeetingPageActions actions;
    const QUuid meetingID = meeting.id;
    const bool isRecording = meeting.state == PendingMeetingState::recording;
    if (isRecording && targets.stopRecording) {
        actions.onStopMeeting = targets.stopRecording;
    }
    actions.onRetrySave = [meetingID, storedRetry = targets.storedRetry, retry = targets.retryLastOperation] {
        const std::optional<RetryableOperation> stored = storedRetry ? storedRetry() : std::nullopt;
        if (!retryFinishes(stored, meetingID)) {
            AppLogger::ui().notice(LogLine(u"pending_page.retry_skipped")
                                       .field(u"meeting", meetingID.toString(QUuid::WithoutBraces))
                                       .field(u"stored", !stored                 ? u"none"
                                                         : stored->isRecording() ? u"recording"
                                                                                 : u"other_meeting")
                                       .text());
            return;
        }
        if (retry) {
            retry();
        }
    };
    actions.onDismiss = [meetingID, dismiss = targets.dismissPendingRecording] {
        if (dismiss) {
            dismiss(meetingID);
        }
    };
    if (isRecording && isNotHearingSpeech && targets.dismissSilenceWarning) {
        actions.onDismissSilenceWarning = targets.dismissSilenceWarning;
    }
    addAssistantActions(actions, meeting, targets);
    return actions;
}

void PendingMeetingPageActions::addAssistantActions(PendingMeetingPageActions& actions,
                                                    const PendingMeeting& meeting, const Targets& targets) {
    const QUuid meetingID = meeting.id;
    actions.assistantDraft = meeting.assistantDraft;
    actions.onDraftChanged = [meetingID, update = targets.updateAssistantDraft](const QString& draft) {
        if (update) {
            update(draft, meetingID);
        }
    };
    actions.onRunPrompt = [meetingID, run = targets.runPendingNuvra](const ReusablePrompt& prompt) {
        if (run) {
            run(NuvraRequestKind::reusablePrompt(prompt.title, prompt.prompt),
                contextProfile(prompt.contextScope), prompt.nuvraResponseBudget(), prompt.latencyPolicy,
                prompt.skillColor, meetingID);
        }
    };
    actions.onSubmitQuestion = [meetingID, ask = targets.runPendingMeetingQuestion](const QString& question) {
        if (ask) {
            ask(question, meetingID);
        }
    };
    actions.onCancel = [meetingID, cancel = targets.cancelPendingNuvraRequest](const QUuid& requestID) {
        if (cancel) {
            cancel(requestID, meetingID);
        }
    };
}

NuvraContextProfile PendingMeetingPageActions::contextProfile(NuvraContextScope scope) {
    return scope == NuvraContextScope::CurrentTopic ? NuvraContextProfile::quick
                                                    : NuvraContextProfile::extended;
}

} // namespace corvel
