#pragma once

#include "assistant/AssistantSkillColor.h"
#include "assistant/NuvraLatencyPolicy.h"
#include "detection/pending/PendingNuvraPhase.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

// One assistant request queued or running on a pending meeting (or on an open note): a saved
// prompt or a free question, with the answer received so far. Lives only in memory. A plain value.
struct PendingNuvraRequest {
    QUuid id;
    QString promptTitle;
    QString prompt;
    bool isQuestion = false;
    NuvraLatencyPolicy latencyPolicy = NuvraLatencyPolicy::Contextual;
    std::optional<AssistantSkillColor> skillColor;
    QDateTime submittedAt;
    // Position among the meeting's submissions; a resubmission of a failed prompt keeps its number.
    quint64 submissionSequence = 0;
    // The transcript version the context was taken from, and its time.
    qint64 contextVersion = 0;
    QDateTime contextUpdatedAt;
    QString partialResponse;
    PendingNuvraPhase phase;

    // A request just submitted, under a fresh id, with no answer yet.
    static PendingNuvraRequest submitted(const QString& promptTitle, const QString& prompt, bool isQuestion,
                                         NuvraLatencyPolicy latencyPolicy,
                                         const std::optional<AssistantSkillColor>& skillColor,
                                         const QDateTime& submittedAt, quint64 submissionSequence,
                                         qint64 contextVersion, const QDateTime& contextUpdatedAt,
                                         const PendingNuvraPhase& phase);

    friend bool operator==(const PendingNuvraRequest&, const PendingNuvraRequest&) = default;
};

} // namespace corvel
