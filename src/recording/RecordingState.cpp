/*
 * Maps states to text and back through one table, so both directions agree as long as each state
 * has one row.
 */
#include "recording/RecordingState.h"

#include <array>
#include <utility>

namespace corvel {
namespace {

// A new state needs a row and a larger count here; without a row rawValue gives an empty string.
constexpr std::array<std::pair<RecordingState, const char*>, 4> kRawValues{{
    {RecordingState::idle, "idle"},
    {RecordingState::recording, "recording"},
    {RecordingState::transcribing, "transcribing"},
    {RecordingState::error, "error"},
}};

} // namespace

QString rawValue(RecordingState state) {
    for (const auto& [value, raw] : kRawValues) {
        if (value == state)
            return QString::fromLatin1(raw);
    }
    return {};
}

std::optional<RecordingState> recordingStateFromRawValue(const QString& raw) {
    for (const auto& [value, text] : kRawValues) {
        if (raw == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

} // namespace corvel
