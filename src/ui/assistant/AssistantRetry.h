#pragma once

#include "detection/pending/PendingNuvraRequest.h"
#include "notes/ReusablePrompt.h"

#include <QList>
#include <QString>

#include <variant>

namespace corvel::AssistantRetry {

// Ask this question again.
struct Question {
    QString text;
    friend bool operator==(const Question&, const Question&) = default;
};

using Action = std::variant<Question, ReusablePrompt>;

// What retrying a failed request starts; the failed request itself is left as it is. A question is
// asked again. A prompt run goes back to the prompt or skill it came from (the same title and text in
// `historyPrompts`), so a cited skill keeps its evidence links and a current-topic prompt its short
// context; only an unknown prompt is rebuilt as a plain whole-meeting prompt under a "retry-" id.
Action action(const PendingNuvraRequest& failed, const QList<ReusablePrompt>& historyPrompts);

} // namespace corvel::AssistantRetry
