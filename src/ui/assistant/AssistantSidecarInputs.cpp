/*
 * Turns a saved note or a meeting in progress into the inputs the assistant panel shows, and lists
 * the prompts that go with them. forSavedNote and forPendingMeeting each fill a new
 * AssistantPanelInputs, using the readiness and conversation helpers here, and keep no state
 * between calls. historyPrompts and quickActions draw on the same action ids, so the two lists
 * have to be changed together.
 */
#include "ui/assistant/AssistantSidecarInputs.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "prompts/NuvraQuickActions.h"
#include "prompts/NuvraSkillStore.h"

namespace corvel::AssistantSidecarInputs {

QList<ReusablePrompt> historyPrompts(const UserDefaults& defaults, const NuvraSkillStore& skillStore) {
    QList<ReusablePrompt> prompts = ReusablePrompt::builtIns(defaults);
    prompts += NuvraQuickActions::liveActions(defaults);
    prompts += NuvraQuickActions::postMeetingActions(defaults);
    // The chips speak the language chosen now, which may not be the one the lists above were made in.
    const AppLanguage language = AppLanguage::current(defaults);
    prompts += ReusablePrompt::makeBuiltIns(language);
    // Four of these ids are the ones quickActions makes chips from. An id added there belongs here
    // too, or runs started from its chip may not be found in this list. Nothing removes
    // duplicates, so a prompt may be listed both as first made and as made now.
    for (const char* id : {"live-catch-up", "live-ask-next", "post-action-items",
                           "post-decisions-open-questions", "post-follow-up"}) {
        prompts.append(NuvraQuickActions::make(QString::fromLatin1(id), language));
    }
    prompts += skillStore.prompts();
    return prompts;
}

QList<ReusablePrompt> quickActions(NuvraMeetingPhase phase, AppLanguage language) {
    const auto action = [language](const char* id) {
        return NuvraQuickActions::make(QString::fromLatin1(id), language);
    };
    if (phase == NuvraMeetingPhase::DuringMeeting) {
        return {action("live-catch-up"), action("live-ask-next"),
                ReusablePrompt::makeBuiltIns(language).at(1)};
    }
    return {action("post-action-items"), action("post-decisions-open-questions")};
}

bool isTranscriptReady(const std::optional<MeetingNoteDetail>& detail) {
    if (!detail) {
        return false;
    }
    // Trimming comes first so that a transcript of blanks and line breaks counts as empty, and so
    // that stray space around the placeholder does not hide it from the comparison.
    const QString trimmed = detail->transcript.trimmed();
    return !trimmed.isEmpty() && !LocalizationSupport::isLocalizedStringOfKey(
                                     trimmed, QStringLiteral("meeting_notes_transcript_unavailable"));
}

bool isTranscriptReady(const PendingMeeting& meeting) {
    // The optional content is checked before it is read. Unlike a saved note, the text is not
    // compared with the placeholder.
    return meeting.transcriptContent && !meeting.transcriptContent->transcript.trimmed().isEmpty();
}

QString conversationID(const std::optional<MeetingNoteDetail>& detail) {
    if (!detail) {
        return QStringLiteral("selected-note");
    }
    // The workspace id wins over the file path. The prefix keeps the two kinds apart: an id of 42
    // gives "workspace:42".
    if (detail->item.workspaceID) {
        return QStringLiteral("workspace:") + *detail->item.workspaceID;
    }
    return detail->item.url.toLocalFile();
}

AssistantPanelInputs forSavedNote(const std::optional<MeetingNoteDetail>& detail, const QString& draft,
                                  const QList<PendingNuvraRequest>& requests,
                                  const std::optional<QString>& errorMessage, bool isEnabled,
                                  bool isInteractionBlocked) {
    AssistantPanelInputs inputs;
    // Without a note, runs and chat keep their default values, the conversation is "selected-note"
    // and the transcript counts as not ready.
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
    inputs.isTranscriptReady = isTranscriptReady(detail);
    inputs.isInteractionBlocked = isInteractionBlocked;
    return inputs;
}

AssistantPanelInputs forPendingMeeting(const PendingMeeting& meeting, bool isEnabled) {
    // The chat and the blocked flag are not set here and keep the defaults of
    // AssistantPanelInputs.
    AssistantPanelInputs inputs;
    inputs.runs = meeting.promptRuns;
    inputs.conversationID = text::uuidText(meeting.id);
    inputs.draft = meeting.assistantDraft;
    inputs.activeRequests = meeting.nuvraRequests;
    inputs.phase = meeting.state == PendingMeetingState::recording ? NuvraMeetingPhase::DuringMeeting
                                                                   : NuvraMeetingPhase::AfterMeeting;
    // Derived from the phase, so the two cannot disagree; the phase has to be set before this
    // line.
    inputs.isLive = inputs.phase == NuvraMeetingPhase::DuringMeeting;
    inputs.errorMessage = meeting.promptErrorMessage;
    inputs.isEnabled = isEnabled;
    inputs.isTranscriptReady = isTranscriptReady(meeting);
    return inputs;
}

} // namespace corvel::AssistantSidecarInputs
