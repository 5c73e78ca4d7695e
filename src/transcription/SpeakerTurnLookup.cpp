/*
 * Finds a turn by scanning the list from the front, so the first match in list order wins where
 * turns overlap. The evidence lookup asks for the active turn first and measures distances only
 * when no turn covers the time. Results are positions in the list passed in.
 */
#include "transcription/SpeakerTurnLookup.h"

#include <cmath>
#include <limits>

namespace corvel::SpeakerTurnLookup {

std::optional<qsizetype> activeSpeakerTurnIndex(const QList<SpeakerTurn>& turns, double time) {
    if (!std::isfinite(time) || turns.isEmpty()) {
        return std::nullopt;
    }
    const double t = time <= 0 ? 0 : time;
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const bool last = i + 1 == turns.size();
        const std::optional<double> start = turns[i].startTime;
        // A missing end is borrowed from the next turn: with starts 0 and 5, the first turn covers
        // 0 up to 5.
        const std::optional<double> end =
            turns[i].endTime ? turns[i].endTime : (last ? std::nullopt : turns[i + 1].startTime);
        bool matches = false;
        if (start && end) {
            // The end is exclusive except for the last turn: with 0–5 and 5–9, time 5 gives the
            // second turn and 9 still matches it.
            matches = *start <= t && (last ? t <= *end : t < *end);
        } else if (start) {
            matches = *start <= t;
        } else if (end) {
            matches = t < *end;
        }
        if (matches) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<qsizetype> evidenceSpeakerTurnIndex(const QList<SpeakerTurn>& turns, double time) {
    if (!std::isfinite(time) || time < 0) {
        return std::nullopt;
    }
    if (const std::optional<qsizetype> active = activeSpeakerTurnIndex(turns, time)) {
        return active;
    }
    std::optional<qsizetype> nearest;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < turns.size(); ++i) {
        for (const std::optional<double>& candidate : {turns[i].startTime, turns[i].endTime}) {
            if (!candidate || !std::isfinite(*candidate) || *candidate < 0) {
                continue;
            }
            const double distance = std::abs(*candidate - time);
            // Strictly less, so a tie keeps the earlier turn.
            if (distance < nearestDistance) {
                nearestDistance = distance;
                nearest = i;
            }
        }
    }
    if (nearest && nearestDistance <= 1.0) {
        return nearest;
    }
    return std::nullopt;
}

} // namespace corvel::SpeakerTurnLookup
