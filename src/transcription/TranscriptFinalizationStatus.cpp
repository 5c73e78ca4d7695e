/*
 * Converts finalisation states to their stored texts and back through one shared table, searched
 * by value in one direction and by text in the other.
 */
#include "transcription/TranscriptFinalizationStatus.h"

#include <array>
#include <utility>

namespace corvel {

namespace {

// A state without a row here would be written as a null string and could not be parsed. Changing a
// text makes records already stored under the old one unreadable.
constexpr std::array kNames{std::pair{TranscriptFinalizationStatus::pending, "pending"},
                            std::pair{TranscriptFinalizationStatus::complete, "complete"},
                            std::pair{TranscriptFinalizationStatus::retryScheduled, "retryScheduled"},
                            std::pair{TranscriptFinalizationStatus::terminalFailure, "terminalFailure"}};

} // namespace

QString rawValue(TranscriptFinalizationStatus status) {
    for (const auto& [value, name] : kNames)
        if (value == status)
            return QLatin1String(name);
    return {};
}

std::optional<TranscriptFinalizationStatus> transcriptFinalizationStatus(const QString& raw) {
    for (const auto& [value, name] : kNames)
        if (raw == QLatin1String(name))
            return value;
    return std::nullopt;
}

} // namespace corvel
