#pragma once

#include "transcription/SpeakerTurn.h"

#include <QList>

#include <optional>
#include <vector>

namespace corvel {

// The answers of `SpeakerTurnLookup` for one list of turns, found by binary search: built once for a
// summary whose hundreds of evidence links are each checked against thousands of turns. Turns may
// overlap, leave gaps, lack times or come out of order; every answer is the one the scanning lookup
// gives (the first turn in list order wins). Immutable once built; any thread.
class SpeakerTurnIndex {
public:
    SpeakerTurnIndex() = default;
    explicit SpeakerTurnIndex(const QList<SpeakerTurn>& turns);

    std::optional<qsizetype> activeSpeakerTurnIndex(double time) const;
    std::optional<qsizetype> evidenceSpeakerTurnIndex(double time) const;

private:
    struct Candidate {
        double time;
        qsizetype turn;
    };

    enum class Spoken { inSequence, anyOrder };

    std::optional<qsizetype> activeInSequenceAt(double time) const;
    std::optional<qsizetype> activeAt(double time) const;
    std::optional<qsizetype> nearestWithinOneSecond(double time) const;

    Spoken spoken_ = Spoken::inSequence;
    // Turns that follow one another: their starts and ends, sorted as they are.
    std::vector<double> starts_;
    std::vector<double> ends_;
    bool lastEndIncluded_ = false;
    // Turns in any order: sorted distinct finite turn boundaries; slot 2k+1 is the boundary k itself, slot 2k
    // the open stretch before it, the last slot the stretch after every boundary. A slot holds the first turn
    // covering it, or -1.
    std::vector<double> boundaries_;
    std::vector<qsizetype> slotTurns_;
    // Every usable start and end time (finite, not negative), sorted by time then by turn.
    std::vector<Candidate> candidates_;
};

} // namespace corvel
