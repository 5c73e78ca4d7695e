/*
 * Derives which optional rows frame the turns and how tall the closing spacer is.
 */
#include "ui/detail/SpeakerTranscriptTableConfiguration.h"

#include <algorithm>
#include <cmath>

namespace corvel {

int SpeakerTranscriptTableConfiguration::warningOffset() const {
    const bool timed = std::any_of(speakerTurns.cbegin(), speakerTurns.cend(), [](const SpeakerTurn& turn) {
        return turn.startTime.has_value() || turn.endTime.has_value();
    });
    // An empty turn list counts as untimed too, so rowCount() is then at least 2.
    return timed ? 0 : 1;
}

int SpeakerTranscriptTableConfiguration::rowCount() const {
    return static_cast<int>(speakerTurns.size()) + warningOffset() + (hasErrorRow() ? 1 : 0) + 1;
}

int SpeakerTranscriptTableConfiguration::bottomHeight() const {
    if (!autoScrollToBottom) {
        return 17;
    }
    // For a height of 601, 240.4 + 16 rounds up to 257.
    return static_cast<int>(std::ceil(std::max(1.0, 0.4 * viewportSize.height()) + 16));
}

} // namespace corvel
