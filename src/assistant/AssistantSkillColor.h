#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// The tint of a skill's or prompt's chip; the workspace keeps it as its raw value.
enum class AssistantSkillColor { Accent, Blue, Purple, Pink, Orange, Green, Teal };

// The case name ("accent", ...); building from a raw value accepts exactly those texts.
QString rawValue(AssistantSkillColor value);
std::optional<AssistantSkillColor> assistantSkillColor(const QString& rawValue);
QList<AssistantSkillColor> allAssistantSkillColors();

} // namespace corvel
