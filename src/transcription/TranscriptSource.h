#pragma once

#include <QString>

#include <optional>

namespace corvel {

// Where a saved transcript's text came from.
enum class TranscriptSource { realtimeProvisional, asyncFinal, realtimeFallback };

QString rawValue(TranscriptSource source);
// Exact, case-sensitive match of a raw value; nothing for any other text.
std::optional<TranscriptSource> transcriptSource(const QString& raw);

} // namespace corvel
