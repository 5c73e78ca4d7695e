#pragma once

#include "ui/assistant/PendingAssistantActions.h"

namespace corvel::test {

// Takes the actions of a panel beside a meeting in progress and does nothing with them, for tests and
// benchmarks that look only at what the panel shows.
class IgnoredAssistantActions final : public PendingAssistantActions {
public:
    void runPendingNuvra(const NuvraRequestKind&, NuvraContextProfile, NuvraResponseBudget,
                         NuvraLatencyPolicy, const std::optional<AssistantSkillColor>&,
                         const QUuid&) override {}
    void runPendingMeetingQuestion(const QString&, const QUuid&) override {}
    void cancelPendingNuvraRequest(const QUuid&, const QUuid&) override {}
    void updateAssistantDraft(const QString&, const QUuid&) override {}
};

} // namespace corvel::test
