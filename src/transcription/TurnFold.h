#pragma once

#include "transcription/RealtimeFrame.h"
#include "transcription/SpeakerTurn.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// Builds speaker turns from tokens one at a time, so a long transcript can be extended without being
// rebuilt: a copy of the fold continues from where the original stands. Speakers and turn texts lose
// white space and line breaks at both ends (QChar::isSpace: Zs, Zl, Zp, tab, U+000A..U+000D, U+0085).
class TurnFold {
public:
    void add(const RealtimeFrame::Token& token);

    // Every turn, the one under way closed, leaving the fold as it is.
    QList<SpeakerTurn> turns() const;
    // The texts of those turns joined by the separator.
    QString joinedTexts(QChar separator) const;
    // The turns closed so far.
    const QList<SpeakerTurn>& closedTurns() const { return closed_; }
    // A fold that goes on from the turn under way but holds none of the closed turns: the turns it
    // gives follow closedTurns(). Extending it copies nothing of a long transcript.
    TurnFold continuation() const;

private:
    void close();
    QString openText() const;

    QList<SpeakerTurn> closed_;
    QString closedShown_;      // closed turns' texts joined by line feeds
    QString closedTranscript_; // and by spaces
    bool open_ = false;
    QString speaker_;
    QString text_;
    std::optional<double> start_;
    std::optional<double> end_;
};

} // namespace corvel
