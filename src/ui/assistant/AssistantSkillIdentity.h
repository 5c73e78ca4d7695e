#pragma once

#include "notes/ReusablePrompt.h"
#include "notes/ReusablePromptRun.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::AssistantSkillIdentity {

// The prompt text without the evidence-link instructions a cited run was sent with; unchanged unless
// they stand at its very end.
QString withoutEvidenceAppendix(const QString& prompt);

// The prompt or skill a saved run came from: first by prompt text, then by title; first match wins.
std::optional<ReusablePrompt> skill(const ReusablePromptRun& run, const QList<ReusablePrompt>& prompts);

// The title a run shows when no prompt matches: its title, or, when that is just the prompt text, the
// first non-blank line of the prompt.
QString fallbackTitle(const ReusablePromptRun& run);

// The title and colour a stored run is shown with.
struct Identity {
    QString title;
    AssistantSkillColor color = AssistantSkillColor::Accent;
};
Identity identity(const ReusablePromptRun& run, const QList<ReusablePrompt>& prompts);

} // namespace corvel::AssistantSkillIdentity
