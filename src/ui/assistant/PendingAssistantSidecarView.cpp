/*
 * Connects the shared assistant content view to one pending meeting. Data goes down: each setter
 * replaces a stored copy, and pushInputs then rebuilds the complete inputs and hands them to the
 * content view. Actions go up: the callbacks set in the constructor add the meeting's id and call
 * the actions object. They read meeting_ when they run, so they address the meeting last passed to
 * setMeeting.
 */
#include "ui/assistant/PendingAssistantSidecarView.h"

#include "ui/assistant/AssistantRetry.h"
#include "ui/assistant/AssistantSidecarContentView.h"
#include "ui/assistant/AssistantSidecarInputs.h"
#include "ui/assistant/PendingAssistantActions.h"

#include <QVBoxLayout>

namespace corvel {

PendingAssistantSidecarView::PendingAssistantSidecarView(
    const PendingMeeting& meeting, bool isEnabled, std::optional<AssistantMessageAllowance> messageAllowance,
    std::optional<SummaryProviderConfig> /*providerConfig*/, NuvraSkillStore& skillStore,
    PendingAssistantActions& actions, const AssistantPanelServices& services, QWidget* parent)
    : QWidget(parent)
    , meeting_(meeting)
    , isEnabled_(isEnabled)
    , messageAllowance_(std::move(messageAllowance))
    , skillStore_(skillStore)
    , actions_(actions)
    , services_(services) {
    setObjectName(QStringLiteral("PendingAssistantSidecarView"));
    AssistantSidecarContentView::Actions callbacks;
    callbacks.runPrompt = [this](const ReusablePrompt& prompt) { actions_.runPrompt(prompt, meeting_.id); };
    callbacks.submitQuestion = [this](const QString& question) {
        actions_.runPendingMeetingQuestion(question, meeting_.id);
    };
    callbacks.cancel = [this](const QUuid& id) { actions_.cancelPendingNuvraRequest(id, meeting_.id); };
    callbacks.retry = [this](const PendingNuvraRequest& request) {
        // What to repeat is worked out at the moment of the retry, from the request and the
        // prompts available then. A result that is neither a question nor a prompt matches no
        // branch, and nothing is sent.
        const AssistantRetry::Action action = AssistantRetry::action(
            request, AssistantSidecarInputs::historyPrompts(*services_.defaults, skillStore_));
        if (const auto* question = std::get_if<AssistantRetry::Question>(&action)) {
            actions_.runPendingMeetingQuestion(question->text, meeting_.id);
        } else if (const auto* prompt = std::get_if<ReusablePrompt>(&action)) {
            actions_.runPrompt(*prompt, meeting_.id);
        }
    };
    callbacks.draftChanged = [this](const QString& draft) {
        // Unchanged text stops here and does not reach the model. The local copy is updated before
        // the model is told, so a pushInputs that follows works from a meeting that already holds
        // the newest text.
        if (meeting_.assistantDraft != draft) {
            meeting_.assistantDraft = draft;
            actions_.updateAssistantDraft(draft, meeting_.id);
        }
    };
    content_ = new AssistantSidecarContentView(services_, skillStore_, std::move(callbacks), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    // Has to come after content_ is created, because pushInputs dereferences it.
    pushInputs();
}

void PendingAssistantSidecarView::setMeeting(const PendingMeeting& meeting) {
    meeting_ = meeting;
    pushInputs();
}

void PendingAssistantSidecarView::setEnabledForAccount(bool isEnabled) {
    isEnabled_ = isEnabled;
    pushInputs();
}

void PendingAssistantSidecarView::setMessageAllowance(
    const std::optional<AssistantMessageAllowance>& messageAllowance) {
    messageAllowance_ = messageAllowance;
    pushInputs();
}

void PendingAssistantSidecarView::pushInputs() {
    AssistantPanelInputs inputs = AssistantSidecarInputs::forPendingMeeting(meeting_, isEnabled_);
    // forPendingMeeting is given only the meeting and the enabled flag, so the allowance must be
    // filled in here on each push.
    inputs.messageAllowance = messageAllowance_;
    content_->setInputs(inputs);
}

} // namespace corvel
