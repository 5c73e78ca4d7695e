/*
 * Turns a skill colour into a concrete colour by giving the theme a pair of values, the first for
 * the light look and the second for the dark, and letting the palette decide between them.
 */
#include "ui/assistant/AssistantSkillColors.h"

#include "ui/design/CorvelTheme.h"

namespace corvel::AssistantSkillColors {

QColor color(AssistantSkillColor skillColor, const QPalette& palette) {
    switch (skillColor) {
    case AssistantSkillColor::Accent:
        // Accent has no pair of its own: it leaves the switch and takes the theme's accent role
        // below.
        break;
    case AssistantSkillColor::Blue:
        return CorvelTheme::adaptive(0x1769AA, 0x69B7FF, palette);
    case AssistantSkillColor::Purple:
        return CorvelTheme::adaptive(0x6B4DB2, 0xC0A3FF, palette);
    case AssistantSkillColor::Pink:
        return CorvelTheme::adaptive(0xA83E72, 0xFF8FC3, palette);
    case AssistantSkillColor::Orange:
        return CorvelTheme::adaptive(0x9A4D00, 0xFFB366, palette);
    case AssistantSkillColor::Green:
        return CorvelTheme::adaptive(0x176B52, 0x65C3A4, palette);
    case AssistantSkillColor::Teal:
        return CorvelTheme::adaptive(0x0D6F72, 0x5CC8CC, palette);
    }
    return CorvelTheme::color(CorvelTheme::Role::accent, palette);
}

} // namespace corvel::AssistantSkillColors
