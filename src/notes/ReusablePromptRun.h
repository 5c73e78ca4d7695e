#pragma once

#include "notes/NuvraRunKind.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

// The stored outcome of one assistant request (a question or a reusable prompt) kept with a note.
// Identity in lists is `id`; equality covers every field. Immutable value; any thread.
struct ReusablePromptRun {
    QUuid id;
    NuvraRunKind kind = NuvraRunKind::Question;
    QString promptTitle;
    QString prompt;
    QString result; // Markdown
    QDateTime createdAt;
    std::optional<quint64> submissionSequence;
    std::optional<qint64> contextVersion;
    std::optional<QDateTime> contextUpdatedAt;

    friend bool operator==(const ReusablePromptRun&, const ReusablePromptRun&) = default;
};

} // namespace corvel
