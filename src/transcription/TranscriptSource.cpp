/*
 * Converts transcript sources to their stored texts and back, using one table for both directions
 * so that a written text is also one that parses.
 */
#include "transcription/TranscriptSource.h"

#include <array>
#include <utility>

namespace corvel {

namespace {

// Each enumerator needs a row: without one it is written as a null string, which the parser then
// rejects.
constexpr std::array kNames{std::pair{TranscriptSource::realtimeProvisional, "realtimeProvisional"},
                            std::pair{TranscriptSource::asyncFinal, "asyncFinal"},
                            std::pair{TranscriptSource::realtimeFallback, "realtimeFallback"}};

} // namespace

QString rawValue(TranscriptSource source) {
    for (const auto& [value, name] : kNames)
        if (value == source)
            return QLatin1String(name);
    return {};
}

std::optional<TranscriptSource> transcriptSource(const QString& raw) {
    for (const auto& [value, name] : kNames)
        if (raw == QLatin1String(name))
            return value;
    return std::nullopt;
}

} // namespace corvel
