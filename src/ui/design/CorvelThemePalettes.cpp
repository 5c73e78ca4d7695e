/*
 * Maps the theme's colour roles onto the colour roles Qt widgets paint with, for the light or the
 * dark appearance. Each call looks the colours up again and returns a new palette, so nothing is
 * shared between calls.
 */
#include "ui/design/CorvelThemePalettes.h"

#include "ui/design/CorvelTheme.h"

namespace corvel {

QPalette CorvelThemePalettes::palette(bool dark) const {
    using Role = CorvelTheme::Role;
    const auto role = [dark](Role which) { return CorvelTheme::color(which, dark); };
    QPalette palette;
    palette.setColor(QPalette::Window, role(Role::canvas));
    palette.setColor(QPalette::WindowText, role(Role::text));
    palette.setColor(QPalette::Base, role(Role::surface));
    palette.setColor(QPalette::AlternateBase, role(Role::surface));
    palette.setColor(QPalette::ToolTipBase, role(Role::surface));
    palette.setColor(QPalette::ToolTipText, role(Role::text));
    palette.setColor(QPalette::Text, role(Role::text));
    palette.setColor(QPalette::Button, role(Role::toolbarControl));
    palette.setColor(QPalette::ButtonText, role(Role::text));
    palette.setColor(QPalette::BrightText, role(Role::accentForeground));
    palette.setColor(QPalette::Highlight, role(Role::accent));
    palette.setColor(QPalette::HighlightedText, role(Role::accentForeground));
    palette.setColor(QPalette::Mid, role(Role::border));
    palette.setColor(QPalette::PlaceholderText, role(Role::textMuted));
    palette.setColor(QPalette::Link, role(Role::accent));
    palette.setColor(QPalette::LinkVisited, role(Role::accent));
    // setColor() without a group writes the active, inactive and disabled colours together, so
    // these overrides have to follow the calls above. Set earlier, they would be overwritten and
    // disabled labels would look like enabled ones.
    for (const QPalette::ColorRole text : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, text, role(Role::textMuted));
    }
    return palette;
}

} // namespace corvel
