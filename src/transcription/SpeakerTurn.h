#pragma once

#include <QString>

#include <optional>

namespace corvel {

// One speaker's stretch of the transcript; the realtime session also uses it for single words.
struct SpeakerTurn {
    QString speaker;
    QString text;
    std::optional<double> startTime; // seconds on the recording's timeline
    std::optional<double> endTime;

    friend bool operator==(const SpeakerTurn&, const SpeakerTurn&) = default;
};

} // namespace corvel
