/*
 * Carries the panel's actions on a pending meeting to the objects that perform them. The
 * non-virtual runPrompt unpacks a prompt into a request and passes it to the virtual
 * runPendingNuvra, so an implementation supplies just the primitive operations.
 * RecordingAssistantActions forwards requests, questions and cancellations to the finalizer, and
 * the draft to the meetings model.
 */
#include "ui/assistant/PendingAssistantActions.h"

#include "detection/pending/PendingMeetingsModel.h"
#include "finalization/RecordingFinalizer.h"

namespace corvel {

void PendingAssistantActions::runPrompt(const ReusablePrompt& prompt, const QUuid& meetingID) {
    // The test names one scope and lets the rest fall through, so a scope added to the enum later
    // would take the extended profile without any compile error here.
    const NuvraContextProfile profile = prompt.contextScope == NuvraContextScope::CurrentTopic
                                            ? NuvraContextProfile::quick
                                            : NuvraContextProfile::extended;
    runPendingNuvra(NuvraRequestKind::reusablePrompt(prompt.title, prompt.prompt), profile,
                    prompt.nuvraResponseBudget(), prompt.latencyPolicy, prompt.skillColor, meetingID);
}

void RecordingAssistantActions::runPendingNuvra(const NuvraRequestKind& kind,
                                                NuvraContextProfile contextProfile,
                                                NuvraResponseBudget responseBudget,
                                                NuvraLatencyPolicy latencyPolicy,
                                                const std::optional<AssistantSkillColor>& skillColor,
                                                const QUuid& meetingID) {
    finalizer_.runPendingNuvra(kind, contextProfile, responseBudget, latencyPolicy, skillColor, meetingID);
}

void RecordingAssistantActions::runPendingMeetingQuestion(const QString& question, const QUuid& meetingID) {
    finalizer_.runPendingMeetingQuestion(question, meetingID);
}

void RecordingAssistantActions::cancelPendingNuvraRequest(const QUuid& requestID, const QUuid& meetingID) {
    finalizer_.cancelPendingNuvraRequest(requestID, meetingID);
}

void RecordingAssistantActions::updateAssistantDraft(const QString& draft, const QUuid& meetingID) {
    meetings_.updateAssistantDraft(draft, meetingID);
}

} // namespace corvel
