#pragma once

#include "assistant/StoredNuvraSkill.h"
#include "ui/assistant/AssistantHistoryFollowState.h"
#include "ui/assistant/AssistantPanelInputs.h"
#include "ui/assistant/PendingAssistantQuestion.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvel {

// The assistant panel's own state and rules, without any widget: what the history follows, the
// question just sent, and the skill gallery and removal state. The panel widget renders from it and
// carries out the scroll requests it answers with.
class AssistantPanelState {
public:
    // At most this many requests on their way still leave room for another.
    static constexpr int kMaximumOutstandingRequests = 4;

    // Takes the owner's data. The first inputs only set the scene; afterwards each change is compared
    // with the previous inputs in this order: number of runs, chat, the requests' phases, their
    // identifiers (settles the pending question), their streamed texts, then the conversation.
    // Returns true when the history should now scroll to its end. Handing the same inputs twice
    // changes nothing.
    bool setInputs(const AssistantPanelInputs& inputs);
    const AssistantPanelInputs& inputs() const { return inputs_; }

    // The composer sent `question` at `now`: it shows at once as the user's bubble.
    void questionSubmitted(const QString& question, const QDateTime& now);
    // The scroll observer's report of whether the history's end is in view.
    void pinnedToBottomChanged(bool pinned);
    // The history was asked to scroll to its end (jump button or a change while following).
    void revealedLatest();

    int outstandingRequestCount() const;
    bool actionsAvailable() const;
    bool canSubmitQuestion() const;
    // The pending question unless a live question request or a saved run now shows it.
    std::optional<PendingAssistantQuestion> visiblePendingQuestion(const QString& questionTitle) const;

    const std::optional<PendingAssistantQuestion>& pendingQuestion() const { return pendingQuestion_; }
    const AssistantHistoryFollowState& followState() const { return followState_; }

    // Skill management.
    bool isSkillGalleryPresented() const { return isSkillGalleryPresented_; }
    const std::optional<StoredNuvraSkill>& skillPendingDeletion() const { return skillPendingDeletion_; }
    const std::optional<QString>& skillManagementErrorMessage() const { return skillManagementErrorMessage_; }
    void addSkillRequested();
    void galleryDismissed();
    void deleteSkillRequested(const StoredNuvraSkill& skill);
    void deletionConfirmationClosed();
    void skillDeletionFinished(const std::optional<QString>& errorMessage);

private:
    bool handleHistoryUpdate();
    bool hasQuestionRequestFor(const QString& question) const;

    AssistantPanelInputs inputs_;
    bool hasInputs_ = false;
    std::optional<PendingAssistantQuestion> pendingQuestion_;
    AssistantHistoryFollowState followState_;
    bool isSkillGalleryPresented_ = false;
    std::optional<StoredNuvraSkill> skillPendingDeletion_;
    std::optional<QString> skillManagementErrorMessage_;
};

} // namespace corvel
