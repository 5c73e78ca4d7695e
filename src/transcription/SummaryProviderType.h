#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// The AI providers of the retired bring-your-own summary settings.
enum class SummaryProviderType { openAI, claude, gemini, custom, codexSubscription, claudeCodeSubscription };

// "OpenAI", "Claude", "Gemini", "Custom", "Codex Subscription", "Claude Code Subscription"; building
// compares exactly, letter case included.
QString rawValue(SummaryProviderType type);
std::optional<SummaryProviderType> summaryProviderType(const QString& rawValue);
QList<SummaryProviderType> allSummaryProviderTypes();

} // namespace corvel
