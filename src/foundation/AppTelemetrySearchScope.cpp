/*
 * Maps a search scope to its reported text and back; a new scope has to be added to both
 * functions, or its text would not read back.
 */
#include "foundation/AppTelemetrySearchScope.h"

namespace corvel {

QString rawValue(AppTelemetrySearchScope scope) {
    switch (scope) {
    case AppTelemetrySearchScope::global:
        return QStringLiteral("global");
    case AppTelemetrySearchScope::transcript:
        return QStringLiteral("transcript");
    case AppTelemetrySearchScope::liveTranscript:
        return QStringLiteral("live_transcript");
    }
    return {};
}

std::optional<AppTelemetrySearchScope> appTelemetrySearchScope(QStringView rawValue) {
    if (rawValue == u"global") {
        return AppTelemetrySearchScope::global;
    }
    if (rawValue == u"transcript") {
        return AppTelemetrySearchScope::transcript;
    }
    if (rawValue == u"live_transcript") {
        return AppTelemetrySearchScope::liveTranscript;
    }
    // The comparison is case-sensitive, so "Global" ends here, as does empty text.
    return std::nullopt;
}

} // namespace corvel
