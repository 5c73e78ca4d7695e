#pragma once

#include "assistant/NuvraContextSnapshot.h"
#include "transcription/SpeakerTurn.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace corvel {

// Turns a transcript into the bounded context of an assistant request: the whole trimmed transcript
// when it fits, otherwise the most recent discussion plus the earlier passages that share the most
// significant words with the question, each passage led by its speaker. Lengths are counted in
// grapheme clusters. A pure value; runs on the caller's thread.
struct NuvraContextBuilder {
    qsizetype characterBudget = 0;
    qsizetype recentCharacterBudget = 0;

    NuvraContextSnapshot build(const QString& query, const QString& transcript,
                               const QList<SpeakerTurn>& speakerTurns, qint64 transcriptVersion,
                               const QDateTime& transcriptUpdatedAt) const;

    // The passages of a transcript before splitting: one per turn with text ("speaker: text", or the
    // text alone for a blank speaker), else the trimmed pieces between blank lines. `trimmedTranscript`
    // is used whole when neither yields a passage and `keepEmptyTranscript` allows an empty one.
    static QList<QString> passageTexts(const QString& trimmedTranscript,
                                       const QList<SpeakerTurn>& speakerTurns, bool keepEmptyTranscript);
    // The width at which this builder cuts long passages: a third of the recent budget, at least 1000.
    qsizetype splitWidth() const;
};

} // namespace corvel
