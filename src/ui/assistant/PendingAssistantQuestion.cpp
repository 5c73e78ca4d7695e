/*
 * Looks for a just-sent question among the saved runs.
 */
#include "ui/assistant/PendingAssistantQuestion.h"

#include <algorithm>

namespace corvel {

bool PendingAssistantQuestion::isPersisted(const QList<ReusablePromptRun>& runs,
                                           const QString& questionTitle) const {
    // For a question sent at 12:00:05.000, a run made at 12:00:04.000 still counts and one made at
    // 12:00:03.999 does not.
    const QDateTime earliest = submittedAt.addMSecs(-1000);
    return std::any_of(runs.cbegin(), runs.cend(), [&](const ReusablePromptRun& run) {
        return run.promptTitle == questionTitle && run.prompt == question && run.createdAt >= earliest;
    });
}

} // namespace corvel
