#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace corvel {

// The app-wide state of recording that the status model publishes.
enum class RecordingState {
    idle,
    recording,
    // Entered by no operation of the app; readers treat it like idle.
    transcribing,
    // A start, a stop or a note finalisation failed; the text is on the status model.
    error,
};

QString rawValue(RecordingState state);
// Exact, case-sensitive; any other text gives nothing.
std::optional<RecordingState> recordingStateFromRawValue(const QString& raw);

inline size_t qHash(RecordingState state, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(state), seed);
}

} // namespace corvel
