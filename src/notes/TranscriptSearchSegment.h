#pragma once

#include "notes/TranscriptSearchFolding.h"
#include "transcription/SpeakerTurn.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace corvel {

class TranscriptSearchFoldCache;

// One searchable piece of transcript: a speaker turn's text ("text-<index>"), or the whole transcript
// when there are no turns ("plain-transcript"). Equality covers id, text and times.
struct TranscriptSearchSegment {
    QString id;
    QString text;
    std::optional<double> startTime;
    std::optional<double> endTime;
    // The folded text, made once per segment (or taken from a cache); never part of equality.
    mutable std::shared_ptr<const FoldedSearchText> folded;

    const FoldedSearchText& foldedText() const;

    friend bool operator==(const TranscriptSearchSegment& a, const TranscriptSearchSegment& b) {
        return a.id == b.id && a.text == b.text && a.startTime == b.startTime && a.endTime == b.endTime;
    }
};

namespace TranscriptSearchSegments {

// One segment per turn, or one plain segment without turns. With a cache, unchanged texts are not
// folded again.
QList<TranscriptSearchSegment> make(const QString& transcript, const QList<SpeakerTurn>& speakerTurns,
                                    TranscriptSearchFoldCache* cache = nullptr);

} // namespace TranscriptSearchSegments

} // namespace corvel
