#pragma once

#include "assistant/SummaryEvidenceTarget.h"
#include "notes/TranscriptSearchMatch.h"
#include "notes/TranscriptSearchResult.h"
#include "transcription/SpeakerTurn.h"

#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace corvel {

// Everything the speaker transcript table shows and where it may scroll. The host hands a new value
// on every change; the table compares it with the one before and changes only what differs. The turn
// list is implicitly shared, so handing it over copies no turn.
struct SpeakerTranscriptTableConfiguration {
    QList<SpeakerTurn> speakerTurns;
    // Colour index per speaker name; a name missing here draws colour 0.
    QHash<QString, int> speakerIndices;
    // Shown under the last turn when not empty.
    std::optional<QString> errorNote;
    // The turn being played or the evidence turn, highlighted.
    std::optional<qsizetype> activeTurnIndex;
    TranscriptSearchResult searchResult;
    std::optional<TranscriptSearchMatch> selectedSearchMatch;
    std::optional<SummaryEvidenceTarget> evidenceTarget;
    // The transcript is live and may follow its end; the reader currently follows it.
    bool autoScrollToBottom = false;
    bool followsLiveTranscript = false;
    // Each new value asks for one jump to the end.
    qint64 scrollToBottomToken = 0;
    // Moves playback; without it the turns' times cannot be pressed.
    std::function<void(double)> onSeekToTime;

    // Filled in by the table from its viewport and palette; what a host sets here is ignored.
    QSize viewportSize;
    bool dark = false;

    // 1 when no turn carries a time (the banner row leads), else 0.
    int warningOffset() const;
    bool hasErrorRow() const { return errorNote.has_value() && !errorNote->isEmpty(); }
    // Turns, the banner and error rows when shown, and the closing spacer.
    int rowCount() const;
    bool hasTimestamps() const { return warningOffset() == 0; }
    // The spacer's height: room to bring the last turn up the view while live.
    int bottomHeight() const;
};

} // namespace corvel
