#pragma once

#include "assistant/AssistantSkillColor.h"

#include <QColor>
#include <QPalette>

namespace corvel::AssistantSkillColors {

// The on-screen colour of a skill colour in the look `palette` draws: the accent role for `Accent`,
// else the skill's own light or dark value. Views resolve it when they paint, so a change of look
// recolours them without being rebuilt.
QColor color(AssistantSkillColor skillColor, const QPalette& palette);

} // namespace corvel::AssistantSkillColors
