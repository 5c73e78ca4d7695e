#pragma once

#include <optional>

namespace corvel {

// The levels and duration one level update shows.
struct LevelUIUpdate {
    float soundWaveLevel = 0.0F;
    float micWaveLevel = 0.0F;
    // Seconds since the recording's start; nothing before the start date is known.
    std::optional<double> recordingDuration;

    friend bool operator==(const LevelUIUpdate&, const LevelUIUpdate&) = default;
};

} // namespace corvel
