#pragma once

#include "ui/design/CorvelTheme.h"

#include <QFont>

#include <cstdint>

class QWidget;

namespace corvel {

// The type scale every view uses instead of picking sizes: each role fixes a face, a size, a colour
// role and a line spacing. A view that draws in another colour takes only the role's font.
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
    // The styles of the views that the nine above do not cover, largest first.
    documentHeading, // Inter SemiBold 16: headings inside a rendered summary
    cardTitle,       // Inter SemiBold 15: the title of an empty or placeholder page
    sectionTitle,    // Inter SemiBold 14: the title of a pane's placeholder
    largeControl,    // Inter Medium 14: large buttons and the home list's note titles
    lead,            // Inter Regular 14: a summary's running text and the search field
    control,         // Inter Medium 13: button labels and selected rows
    compactControl,  // Inter Medium 12: compact buttons, links and list rows
    footnote,        // Inter Regular 11: messages of banners, hints and secondary lines
    badge,           // Inter SemiBold 11: badges, pills and small section headers
    fine,            // Inter Regular 10: ages, counts and subtitles in dense lists
    fineLabel,       // Inter Medium 10: small hints and captions of code
    fineBadge,       // Inter SemiBold 10: small capsules
    microBadge,      // Inter SemiBold 9: the plan badge beside the account name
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
