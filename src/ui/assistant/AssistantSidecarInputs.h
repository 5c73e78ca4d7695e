#pragma once

#include "detection/pending/PendingMeeting.h"
#include "foundation/AppLanguage.h"
#include "notes/MeetingNoteDetail.h"
#include "notes/ReusablePrompt.h"
#include "ui/assistant/AssistantPanelInputs.h"

#include <optional>

namespace corvel {
class NuvraSkillStore;
class UserDefaults;
} // namespace corvel

namespace corvel::AssistantSidecarInputs {

// Every prompt the history recognises runs of: the built-ins, the live and after-meeting actions
// (as first made, then in the app language now, so runs from either are found), then every skill
// whatever its availability.
QList<ReusablePrompt> historyPrompts(const UserDefaults& defaults, const NuvraSkillStore& skillStore);

// The chips of a phase made afresh in `language`: during a meeting catch-up, ask-next and the
// built-in three-point summary; after it action items and decisions.
QList<ReusablePrompt> quickActions(NuvraMeetingPhase phase, AppLanguage language);

// A saved note's transcript is ready when, trimmed, it is neither empty nor the placeholder a note
// without a transcript carries, in any language: a note loaded before a switch of language keeps the
// placeholder of the language it was loaded in.
bool isTranscriptReady(const std::optional<MeetingNoteDetail>& detail);
// A meeting in progress is ready once it has transcript text.
bool isTranscriptReady(const PendingMeeting& meeting);

// "selected-note" without a note; "workspace:" and its id for a workspace note; else its file path.
QString conversationID(const std::optional<MeetingNoteDetail>& detail);

// What the panel shows of a saved note; `draft`, `errorMessage` and the blocked flag come from the
// notes model.
AssistantPanelInputs forSavedNote(const std::optional<MeetingNoteDetail>& detail, const QString& draft,
                                  const QList<PendingNuvraRequest>& requests,
                                  const std::optional<QString>& errorMessage, bool isEnabled,
                                  bool isInteractionBlocked);
// What the panel shows of a meeting in progress: live only while this computer records it.
AssistantPanelInputs forPendingMeeting(const PendingMeeting& meeting, bool isEnabled);

} // namespace corvel::AssistantSidecarInputs
