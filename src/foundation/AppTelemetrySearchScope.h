#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel {

// Where a search was made, sent as the "scope" parameter of "meeting_search_used".
enum class AppTelemetrySearchScope { global, transcript, liveTranscript };

QString rawValue(AppTelemetrySearchScope scope);
// Exactly "global", "transcript" or "live_transcript".
std::optional<AppTelemetrySearchScope> appTelemetrySearchScope(QStringView rawValue);

} // namespace corvel
