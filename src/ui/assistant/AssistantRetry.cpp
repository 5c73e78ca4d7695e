/*
 * Maps a failed request to the value a retry starts from, reading only its arguments and changing
 * neither.
 */
#include "ui/assistant/AssistantRetry.h"

#include "foundation/Text.h"
#include "ui/assistant/AssistantSkillIdentity.h"

namespace corvel::AssistantRetry {

Action action(const PendingNuvraRequest& failed, const QList<ReusablePrompt>& historyPrompts) {
    if (failed.isQuestion) {
        return Question{failed.prompt};
    }
    // Matching uses the text without its evidence appendix, because an appended one would differ
    // from the listed prompt.
    const QString text = AssistantSkillIdentity::withoutEvidenceAppendix(failed.prompt);
    for (const ReusablePrompt& prompt : historyPrompts) {
        // With duplicates, the first in list order wins.
        if (prompt.title == failed.promptTitle && prompt.prompt == text) {
            return prompt;
        }
    }
    ReusablePrompt rebuilt;
    // Derived from the request's id, so repeated retries of one request share it.
    rebuilt.id = QStringLiteral("retry-") + text::uuidText(failed.id);
    rebuilt.title = failed.promptTitle;
    rebuilt.shortTitle = failed.promptTitle;
    rebuilt.systemImage = QStringLiteral("text.bubble");
    // Unlike the match above, this keeps the full text, any appendix included.
    rebuilt.prompt = failed.prompt;
    rebuilt.skillColor = failed.skillColor.value_or(AssistantSkillColor::Accent);
    rebuilt.latencyPolicy = failed.latencyPolicy;
    rebuilt.availability = NuvraSkillAvailability::Both;
    rebuilt.contextScope = NuvraContextScope::WholeMeeting;
    rebuilt.evidencePolicy = NuvraEvidencePolicy::Plain;
    return rebuilt;
}

} // namespace corvel::AssistantRetry
