/*
 * Connects the assistant panel of a saved note to the notes view model. Model signals, a change of
 * account state and a new message allowance all lead to `pushInputs`, which builds one complete
 * input value and hands it to the content view. User actions travel the other way, through
 * callbacks that call the model. The provider config stays out of the inputs and is read only when
 * an action sends something.
 */
#include "ui/assistant/AssistantSidecarView.h"

#include "meetingnotes/MeetingNotesViewModel.h"
#include "ui/assistant/AssistantRetry.h"
#include "ui/assistant/AssistantSidecarContentView.h"
#include "ui/assistant/AssistantSidecarInputs.h"

#include <QVBoxLayout>

namespace corvel {

AssistantSidecarView::AssistantSidecarView(MeetingNotesViewModel& model, bool isEnabled,
                                           std::optional<AssistantMessageAllowance> messageAllowance,
                                           std::optional<SummaryProviderConfig> providerConfig,
                                           NuvraSkillStore& skillStore, std::function<void()> onCollapse,
                                           MarkdownLinkRouting::InternalURLHandler onOpenEvidenceLink,
                                           const AssistantPanelServices& services, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , skillStore_(skillStore)
    , services_(services)
    , isEnabled_(isEnabled)
    , messageAllowance_(std::move(messageAllowance))
    , providerConfig_(std::move(providerConfig)) {
    setObjectName(QStringLiteral("AssistantSidecarView"));
    // The callbacks capture `this` instead of copies of the values, so each one uses the
    // `providerConfig_` held at the moment it runs, not the one the panel was built with.
    AssistantSidecarContentView::Actions actions;
    actions.runPrompt = [this](const ReusablePrompt& prompt) {
        model_.runReusablePrompt(prompt, providerConfig_);
    };
    actions.submitQuestion = [this](const QString& question) {
        model_.submitAssistantQuestion(question, providerConfig_);
    };
    actions.cancel = [this](const QUuid& id) { model_.cancelNuvraRequest(id); };
    // `AssistantRetry` decides from the request and the current prompts whether to repeat it as a
    // question or as a prompt. An action that holds neither sends nothing.
    actions.retry = [this](const PendingNuvraRequest& request) {
        const AssistantRetry::Action action = AssistantRetry::action(
            request, AssistantSidecarInputs::historyPrompts(*services_.defaults, skillStore_));
        if (const auto* question = std::get_if<AssistantRetry::Question>(&action)) {
            model_.submitAssistantQuestion(question->text, providerConfig_);
        } else if (const auto* prompt = std::get_if<ReusablePrompt>(&action)) {
            model_.runReusablePrompt(*prompt, providerConfig_);
        }
    };
    actions.draftChanged = [this](const QString& draft) {
        // Skips a draft the model already holds, so text that came down through `pushInputs` does
        // not set off another round of change signals if the content view reports it back.
        if (model_.reusablePromptDraft() != draft) {
            model_.setReusablePromptDraft(draft);
        }
    };
    actions.collapse = std::move(onCollapse);
    actions.openEvidenceLink = std::move(onOpenEvidenceLink);
    content_ = new AssistantSidecarContentView(services_, skillStore_, std::move(actions), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);

    // The loop deduces one pointer type for the whole list, so a signal with other parameters
    // needs its own `connect`.
    for (const auto signal :
         {&MeetingNotesViewModel::selectedDetailChanged, &MeetingNotesViewModel::reusablePromptDraftChanged,
          &MeetingNotesViewModel::reusablePromptErrorMessageChanged,
          &MeetingNotesViewModel::nuvraRequestsChanged, &MeetingNotesViewModel::isMutatingNoteChanged}) {
        connect(&model_, signal, this, &AssistantSidecarView::pushInputs);
    }
    // The signals only report later changes, so the first state has to be pushed by hand.
    pushInputs();
}

void AssistantSidecarView::setEnabledForAccount(bool isEnabled) {
    isEnabled_ = isEnabled;
    pushInputs();
}

void AssistantSidecarView::setMessageAllowance(
    const std::optional<AssistantMessageAllowance>& messageAllowance) {
    messageAllowance_ = messageAllowance;
    pushInputs();
}

// No push is needed here: the inputs do not carry the config, and the next action reads the new
// value from the member.
void AssistantSidecarView::setProviderConfig(const std::optional<SummaryProviderConfig>& providerConfig) {
    providerConfig_ = providerConfig;
}

void AssistantSidecarView::pushInputs() {
    AssistantPanelInputs inputs = AssistantSidecarInputs::forSavedNote(
        model_.selectedDetail(), model_.reusablePromptDraft(), model_.nuvraRequests(),
        model_.reusablePromptErrorMessage(), isEnabled_, model_.isMutatingNote());
    // `forSavedNote` does not take the allowance, so it is added before the inputs are handed on.
    inputs.messageAllowance = messageAllowance_;
    content_->setInputs(inputs);
}

} // namespace corvel
