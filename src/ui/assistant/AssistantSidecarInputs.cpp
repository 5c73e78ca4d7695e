#include "ui/assistant/AssistantSidecarInputs.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"

namespace corvel::AssistantSidecarInputs {

bool isTranscriptReady(const std::optional<MeetingNoteDetail>& detail, AppLanguage language) {
    if (!detail) {
        return false;
    }
    const QString trimmed = detail->transcript.trimmed();
    return !trimmed.isEmpty() &&
           trimmed != LocalizationSupport::localizedString(
                          QStringLiteral("meeting_notes_transcript_unavailable"), language);
}

bool isTranscriptReady(const PendingMeeting& meeting) {
    return meeting.transcriptContent && !meeting.transcriptContent->transcript.trimmed().isEmpty();
}

QString conversationID(const std::optional<MeetingNoteDetail>& detail) {
    if (!detail) {
        return QStringLiteral("selected-note");
    }
    if (detail->item.workspaceID) {
        return QStringLiteral("workspace:") + *detail->item.workspaceID;
    }
    return detail->item.url.toLocalFile();
}

AssistantPanelInputs forSavedNote(const std::optional<MeetingNoteDetail>& detail, const QString& draft,
                                  const QList<PendingNuvraRequest>& requests,
                                  const std::optional<QString>& errorMessage, bool isEnabled,
                                  bool isInteractionBlocked, AppLanguage language) {
    AssistantPanelInputs inputs;
    if (detail) {
        inputs.runs = detail->promptRuns;
        inputs.chat = detail->chat;
    }
    inputs.conversationID = conversationID(detail);
    inputs.draft = draft;
    inputs.activeRequests = requests;
    inputs.isLive = false;
    inputs.phase = NuvraMeetingPhase::AfterMeeting;
    inputs.errorMessage = errorMessage;
    inputs.isEnabled = isEnabled;
    inputs.isTranscriptReady = isTranscriptReady(detail, language);
    inputs.isInteractionBlocked = isInteractionBlocked;
    return inputs;
}

AssistantPanelInputs forPendingMeeting(const PendingMeeting& meeting, bool isEnabled) {
    AssistantPanelInputs inputs;
    inputs.runs = meeting.promptRuns;
    inputs.conversationID = text::uuidText(meeting.id);
    inputs.draft = meeting.assistantDraft;
    inputs.activeRequests = meeting.nuvraRequests;
    inputs.phase = meeting.state == PendingMeetingState::recording ? NuvraMeetingPhase::DuringMeeting
                                                                   : NuvraMeetingPhase::AfterMeeting;
    inputs.isLive = inputs.phase == NuvraMeetingPhase::DuringMeeting;
    inputs.errorMessage = meeting.promptErrorMessage;
    inputs.isEnabled = isEnabled;
    inputs.isTranscriptReady = isTranscriptReady(meeting);
    return inputs;
}

} // namespace corvel::AssistantSidecarInputs
