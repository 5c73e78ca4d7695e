/*
 * Builds a request in one step from the values of its submission, adding only an identifier of its
 * own.
 */
#include "detection/pending/PendingNuvraRequest.h"

namespace corvel {

PendingNuvraRequest PendingNuvraRequest::submitted(const QString& promptTitle, const QString& prompt,
                                                   bool isQuestion, NuvraLatencyPolicy latencyPolicy,
                                                   const std::optional<AssistantSkillColor>& skillColor,
                                                   const QDateTime& submittedAt, quint64 submissionSequence,
                                                   qint64 contextVersion, const QDateTime& contextUpdatedAt,
                                                   const PendingNuvraPhase& phase) {
    PendingNuvraRequest request;
    // Random on each call, so two submissions of the same prompt still get different ids.
    request.id = QUuid::createUuid();
    request.promptTitle = promptTitle;
    request.prompt = prompt;
    request.isQuestion = isQuestion;
    request.latencyPolicy = latencyPolicy;
    request.skillColor = skillColor;
    // Time and sequence are stored as given: no clock is read and no counter advanced here, so the
    // caller supplies both.
    request.submittedAt = submittedAt;
    request.submissionSequence = submissionSequence;
    request.contextVersion = contextVersion;
    request.contextUpdatedAt = contextUpdatedAt;
    request.phase = phase;
    return request;
}

} // namespace corvel
