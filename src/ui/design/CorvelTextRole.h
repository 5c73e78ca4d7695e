#pragma once

#include "ui/design/CorvelTheme.h"

#include <QFont>

#include <cstdint>

class QWidget;

namespace corvel {

// The small type scale most views use instead of picking sizes: each role fixes a face, a size, a
// colour role and a line spacing.
enum class CorvelTextRole : std::uint8_t {
    pageTitle,
    heading,
    title,
    name,
    body,
    label,
    meta,
    caption,
    timestamp,
};

QFont textRoleFont(CorvelTextRole role);
CorvelTheme::Role textRoleColor(CorvelTextRole role);
// Extra space between wrapped lines, in logical pixels.
qreal textRoleLineSpacing(CorvelTextRole role);

// Gives `widget` the role's font and its text colour (window text and text), and keeps the colour
// resolved against the widget's palette as the appearance changes. Line spacing needs a view that
// lays out lines itself (CorvelBodyText).
void corvelText(QWidget* widget, CorvelTextRole role);

} // namespace corvel
