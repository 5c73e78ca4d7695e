/*
 * Maps provider types to their stored texts and back. The switch holds the spellings, and parsing
 * has no table of its own: it walks the list of types and compares each one's text, so the two
 * directions cannot drift apart.
 */
#include "transcription/SummaryProviderType.h"

namespace corvel {

QString rawValue(SummaryProviderType type) {
    switch (type) {
    case SummaryProviderType::openAI:
        return QStringLiteral("OpenAI");
    case SummaryProviderType::claude:
        return QStringLiteral("Claude");
    case SummaryProviderType::gemini:
        return QStringLiteral("Gemini");
    case SummaryProviderType::custom:
        return QStringLiteral("Custom");
    case SummaryProviderType::codexSubscription:
        return QStringLiteral("Codex Subscription");
    case SummaryProviderType::claudeCodeSubscription:
        return QStringLiteral("Claude Code Subscription");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it yields
    // a null string.
    return {};
}

std::optional<SummaryProviderType> summaryProviderType(const QString& rawValue) {
    for (const SummaryProviderType type : allSummaryProviderTypes()) {
        // The namespace qualifier is needed because the parameter hides the function of the same
        // name.
        if (corvel::rawValue(type) == rawValue) {
            return type;
        }
    }
    return std::nullopt;
}

// A new enumerator must be added here as well as to the switch; otherwise its text could be
// written but not read back.
QList<SummaryProviderType> allSummaryProviderTypes() {
    return {SummaryProviderType::openAI,
            SummaryProviderType::claude,
            SummaryProviderType::gemini,
            SummaryProviderType::custom,
            SummaryProviderType::codexSubscription,
            SummaryProviderType::claudeCodeSubscription};
}

} // namespace corvel
