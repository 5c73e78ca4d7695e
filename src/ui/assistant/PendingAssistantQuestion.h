#pragma once

#include "notes/ReusablePromptRun.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace corvel {

// The question just sent from the composer, shown until its saved run arrives.
struct PendingAssistantQuestion {
    QString question;
    QDateTime submittedAt;

    // True once a run titled `questionTitle` holds exactly this text and was made no earlier than one
    // second before the question was sent (a server clock a little behind ours still counts).
    bool isPersisted(const QList<ReusablePromptRun>& runs, const QString& questionTitle) const;

    friend bool operator==(const PendingAssistantQuestion&, const PendingAssistantQuestion&) = default;
};

} // namespace corvel
