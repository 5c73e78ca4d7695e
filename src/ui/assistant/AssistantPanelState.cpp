/*
 * Decides, without touching a widget, when the history should scroll, whether a sent question
 * still shows as pending and whether another request may go out. setInputs compares every snapshot
 * after the first with the one before it and passes history changes to handleHistoryUpdate, which
 * either asks for a scroll or notes unseen activity. A pending question begins in
 * questionSubmitted, is settled in setInputs and can be hidden earlier by visiblePendingQuestion.
 */
#include "ui/assistant/AssistantPanelState.h"

#include "ui/assistant/AssistantPhasePresentation.h"

#include <algorithm>

namespace corvel {

namespace {

// Pulls one field out of each request so that setInputs can compare that aspect alone. The lists
// keep their order, so reordered requests count as a change.
template <class T, class F>
QList<T> mapped(const QList<PendingNuvraRequest>& requests, F field) {
    QList<T> values;
    values.reserve(requests.size());
    for (const PendingNuvraRequest& request : requests) {
        values.append(field(request));
    }
    return values;
}

QList<PendingNuvraPhase> phasesOf(const QList<PendingNuvraRequest>& requests) {
    return mapped<PendingNuvraPhase>(requests, [](const PendingNuvraRequest& r) { return r.phase; });
}

QList<QUuid> identifiersOf(const QList<PendingNuvraRequest>& requests) {
    return mapped<QUuid>(requests, [](const PendingNuvraRequest& r) { return r.id; });
}

QList<QString> responsesOf(const QList<PendingNuvraRequest>& requests) {
    return mapped<QString>(requests, [](const PendingNuvraRequest& r) { return r.partialResponse; });
}

} // namespace

bool AssistantPanelState::setInputs(const AssistantPanelInputs& inputs) {
    if (!hasInputs_) {
        hasInputs_ = true;
        inputs_ = inputs;
        return false;
    }
    // The new inputs are in place before the comparisons, because hasQuestionRequestFor reads
    // inputs_ and must see the new requests.
    const AssistantPanelInputs old = std::exchange(inputs_, inputs);
    bool reveal = false;
    // Only the number of runs is compared; a run altered in place causes no scroll.
    if (old.runs.size() != inputs.runs.size()) {
        // The call stands left of the || so that an earlier true cannot skip it.
        reveal = handleHistoryUpdate() || reveal;
    }
    if (old.chat != inputs.chat) {
        reveal = handleHistoryUpdate() || reveal;
    }
    if (phasesOf(old.activeRequests) != phasesOf(inputs.activeRequests)) {
        reveal = handleHistoryUpdate() || reveal;
    }
    // When the identifiers go from none to a question request with the pending text, the question
    // is kept; when that request then leaves the list, it is dropped.
    if (identifiersOf(old.activeRequests) != identifiersOf(inputs.activeRequests) && pendingQuestion_ &&
        !hasQuestionRequestFor(pendingQuestion_->question)) {
        pendingQuestion_.reset();
    }
    if (responsesOf(old.activeRequests) != responsesOf(inputs.activeRequests)) {
        reveal = handleHistoryUpdate() || reveal;
    }
    // Comes last, so the fresh follow state also wipes any activity the comparisons above noted
    // for the old conversation.
    if (old.conversationID != inputs.conversationID) {
        pendingQuestion_.reset();
        followState_ = {};
    }
    return reveal;
}

bool AssistantPanelState::handleHistoryUpdate() {
    if (followState_.isFollowingLatest) {
        revealedLatest();
        return true;
    }
    followState_.hasNewActivity = true;
    return false;
}

void AssistantPanelState::questionSubmitted(const QString& question, const QDateTime& now) {
    pendingQuestion_ = PendingAssistantQuestion{question, now};
}

void AssistantPanelState::pinnedToBottomChanged(bool pinned) {
    // Scrolling away leaves the activity mark as it is; only returning to the end clears it.
    followState_.isFollowingLatest = pinned;
    if (pinned) {
        followState_.hasNewActivity = false;
    }
}

void AssistantPanelState::revealedLatest() {
    followState_ = {};
}

int AssistantPanelState::outstandingRequestCount() const {
    return static_cast<int>(std::count_if(inputs_.activeRequests.cbegin(), inputs_.activeRequests.cend(),
                                          [](const PendingNuvraRequest& request) {
                                              return AssistantPhasePresentation::isInProgress(request.phase);
                                          }));
}

bool AssistantPanelState::actionsAvailable() const {
    // The limit is inclusive: with 4 requests on their way a fifth may start, with 5 nothing more
    // may.
    return inputs_.isEnabled && inputs_.isTranscriptReady && !inputs_.isInteractionBlocked &&
           outstandingRequestCount() <= kMaximumOutstandingRequests;
}

bool AssistantPanelState::canSubmitQuestion() const {
    return actionsAvailable() && !inputs_.draft.trimmed().isEmpty();
}

bool AssistantPanelState::hasQuestionRequestFor(const QString& question) const {
    return std::any_of(inputs_.activeRequests.cbegin(), inputs_.activeRequests.cend(),
                       [&question](const PendingNuvraRequest& request) {
                           // The text must match exactly, and isQuestion keeps a skill's request
                           // with the same prompt from standing in for the question.
                           return request.isQuestion && request.prompt == question;
                       });
}

std::optional<PendingAssistantQuestion>
AssistantPanelState::visiblePendingQuestion(const QString& questionTitle) const {
    // Hides the question without clearing it, as this is a const query; setInputs does the
    // clearing.
    if (!pendingQuestion_ || hasQuestionRequestFor(pendingQuestion_->question) ||
        pendingQuestion_->isPersisted(inputs_.runs, questionTitle)) {
        return std::nullopt;
    }
    return pendingQuestion_;
}

void AssistantPanelState::addSkillRequested() {
    skillManagementErrorMessage_.reset();
    isSkillGalleryPresented_ = true;
}

void AssistantPanelState::galleryDismissed() {
    isSkillGalleryPresented_ = false;
}

void AssistantPanelState::deleteSkillRequested(const StoredNuvraSkill& skill) {
    skillManagementErrorMessage_.reset();
    skillPendingDeletion_ = skill;
}

void AssistantPanelState::deletionConfirmationClosed() {
    skillPendingDeletion_.reset();
}

void AssistantPanelState::skillDeletionFinished(const std::optional<QString>& errorMessage) {
    // An empty value clears the message, so a successful removal passes no error.
    skillManagementErrorMessage_ = errorMessage;
}

} // namespace corvel
