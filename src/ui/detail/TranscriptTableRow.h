#pragma once

#include "notes/TranscriptSearchMatch.h"
#include "transcription/SpeakerTurn.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel {

// What one row of the speaker transcript shows: a turn card, the error line, the banner saying the
// transcript has no times, or the spacer that ends the table.
struct TranscriptTableRow {
    enum class Kind : std::uint8_t { turn, error, bottom, timestampWarning };

    Kind kind = Kind::bottom;
    // A turn row: the turn, its index among the turns, and how to draw it.
    SpeakerTurn turn;
    qsizetype turnIndex = -1;
    bool isActive = false;
    int speakerIndex = 0;
    // Located in UTF-16 units of `turn.text`.
    QList<TranscriptSearchMatch> matches;
    std::optional<QString> selectedMatchID;
    // The time can be pressed to move playback there.
    bool canSeek = false;
    // An error row's text.
    QString errorText;
    // A spacer row's height.
    int bottomHeight = 0;
    // Row 0 starts 4 pixels lower.
    bool isFirst = false;

    friend bool operator==(const TranscriptTableRow&, const TranscriptTableRow&) = default;
};

} // namespace corvel
