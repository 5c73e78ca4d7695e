#pragma once

#include "assistant/AssistantSkillColor.h"
#include "assistant/NuvraContextProfile.h"
#include "assistant/NuvraLatencyPolicy.h"
#include "assistant/NuvraRequestKind.h"
#include "assistant/NuvraResponseBudget.h"
#include "notes/ReusablePrompt.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

class PendingMeetingsModel;
class RecordingFinalizer;

// Where the panel beside a meeting in progress sends its actions: the recording side's request
// operations and the meeting's draft. Tests record the calls here.
class PendingAssistantActions {
public:
    virtual ~PendingAssistantActions() = default;
    virtual void runPendingNuvra(const NuvraRequestKind& kind, NuvraContextProfile contextProfile,
                                 NuvraResponseBudget responseBudget, NuvraLatencyPolicy latencyPolicy,
                                 const std::optional<AssistantSkillColor>& skillColor,
                                 const QUuid& meetingID) = 0;
    virtual void runPendingMeetingQuestion(const QString& question, const QUuid& meetingID) = 0;
    virtual void cancelPendingNuvraRequest(const QUuid& requestID, const QUuid& meetingID) = 0;
    virtual void updateAssistantDraft(const QString& draft, const QUuid& meetingID) = 0;

    // Runs `prompt` on the meeting: a current-topic prompt with the quick context, any other with the
    // extended one, with the prompt's own budget, latency and colour.
    void runPrompt(const ReusablePrompt& prompt, const QUuid& meetingID);
};

// The app's actions: requests through the recording finaliser, the draft through the pending
// meetings. Neither is owned; both outlive the panel.
class RecordingAssistantActions final : public PendingAssistantActions {
public:
    RecordingAssistantActions(RecordingFinalizer& finalizer, PendingMeetingsModel& meetings)
        : finalizer_(finalizer)
        , meetings_(meetings) {}

    void runPendingNuvra(const NuvraRequestKind& kind, NuvraContextProfile contextProfile,
                         NuvraResponseBudget responseBudget, NuvraLatencyPolicy latencyPolicy,
                         const std::optional<AssistantSkillColor>& skillColor,
                         const QUuid& meetingID) override;
    void runPendingMeetingQuestion(const QString& question, const QUuid& meetingID) override;
    void cancelPendingNuvraRequest(const QUuid& requestID, const QUuid& meetingID) override;
    void updateAssistantDraft(const QString& draft, const QUuid& meetingID) override;

private:
    RecordingFinalizer& finalizer_;
    PendingMeetingsModel& meetings_;
};

} // namespace corvel
