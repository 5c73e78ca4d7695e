#pragma once

#include <QString>

#include <optional>

namespace corvel {

// How far the service's finalisation of a saved transcript has gone.
enum class TranscriptFinalizationStatus { pending, complete, retryScheduled, terminalFailure };

QString rawValue(TranscriptFinalizationStatus status);
// Exact, case-sensitive match of a raw value; nothing for any other text.
std::optional<TranscriptFinalizationStatus> transcriptFinalizationStatus(const QString& raw);

} // namespace corvel
