/*
 * Turns a transcript into searchable segments that carry their folded text, taken from the cache
 * when there is one and folded directly otherwise.
 */
#include "notes/TranscriptSearchSegment.h"

namespace corvel {

const FoldedSearchText& TranscriptSearchSegment::foldedText() const {
    // The fold is not renewed once made, so text must not change afterwards. Copies of a segment
    // share the same folded object.
    if (!folded) // segments built by hand fold on first use
        folded = std::make_shared<const FoldedSearchText>(FoldedSearchText::fold(text));
    return *folded;
}

namespace TranscriptSearchSegments {

QList<TranscriptSearchSegment> make(const QString& transcript, const QList<SpeakerTurn>& speakerTurns,
                                    TranscriptSearchFoldCache* cache) {
    const auto fold = [cache](const QString& text) {
        return cache ? cache->folded(text)
                     : std::make_shared<const FoldedSearchText>(FoldedSearchText::fold(text));
    };
    QList<TranscriptSearchSegment> segments;
    if (speakerTurns.isEmpty()) {
        segments.append(
            {QStringLiteral("plain-transcript"), transcript, std::nullopt, std::nullopt, fold(transcript)});
    } else {
        segments.reserve(speakerTurns.size());
        for (qsizetype i = 0; i < speakerTurns.size(); ++i) {
            const SpeakerTurn& turn = speakerTurns[i];
            // The id follows the turn's position, so a turn inserted earlier renumbers the later
            // ones.
            segments.append({QStringLiteral("text-") + QString::number(i), turn.text, turn.startTime,
                             turn.endTime, fold(turn.text)});
        }
    }
    // Pruning walks every text, so it waits until the cache holds twice what is in use.
    if (cache && cache->size() > 2 * segments.size()) {
        QList<QString> texts;
        texts.reserve(segments.size());
        for (const TranscriptSearchSegment& segment : segments)
            texts.append(segment.text);
        cache->retainOnly(texts);
    }
    return segments;
}

} // namespace TranscriptSearchSegments

} // namespace corvel
