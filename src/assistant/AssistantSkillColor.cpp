/*
 * Ties each skill tint to its raw text through one table that all three functions scan, so a tint
 * without a row there has no text, cannot be read back and is absent from the list. Table order is
 * also list order.
 */
#include "assistant/AssistantSkillColor.h"

#include <array>
#include <utility>

namespace corvel {

namespace {

constexpr std::array<std::pair<AssistantSkillColor, const char*>, 7> kRawValues{{
    {AssistantSkillColor::Accent, "accent"},
    {AssistantSkillColor::Blue, "blue"},
    {AssistantSkillColor::Purple, "purple"},
    {AssistantSkillColor::Pink, "pink"},
    {AssistantSkillColor::Orange, "orange"},
    {AssistantSkillColor::Green, "green"},
    {AssistantSkillColor::Teal, "teal"},
}};

} // namespace

QString rawValue(AssistantSkillColor value) {
    for (const auto& [candidate, raw] : kRawValues) {
        if (candidate == value)
            return QString::fromLatin1(raw);
    }
    return {};
}

// The match is exact and case-sensitive: "blue" gives Blue, while "Blue" or an empty text gives
// none.
std::optional<AssistantSkillColor> assistantSkillColor(const QString& rawValue) {
    for (const auto& [candidate, raw] : kRawValues) {
        if (rawValue == QLatin1String(raw))
            return candidate;
    }
    return std::nullopt;
}

QList<AssistantSkillColor> allAssistantSkillColors() {
    QList<AssistantSkillColor> values;
    for (const auto& entry : kRawValues)
        values.append(entry.first);
    return values;
}

} // namespace corvel
