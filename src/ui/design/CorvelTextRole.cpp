/*
 * Maps each text role to a font, a theme colour role and a line spacing through three independent
 * functions. corvelText() combines the first two on a widget; a caller that wants line spacing has
 * to ask textRoleLineSpacing() itself.
 */
#include "ui/design/CorvelTextRole.h"

#include "ui/design/CorvelTypography.h"
#include "ui/design/ThemeColorBinding.h"

#include <QWidget>

namespace corvel {

// Several roles share a font and differ only in colour: title and body are both 13 Normal, name
// and label both 12 DemiBold. Changing one case therefore leaves its twin as it was. The switch
// has no default, so compilers that check enum switches can point out a role without a case.
QFont textRoleFont(CorvelTextRole role) {
    switch (role) {
    case CorvelTextRole::pageTitle:
        return CorvelTypography::display(20, QFont::DemiBold);
    case CorvelTextRole::heading:
        return CorvelTypography::text(13, QFont::DemiBold);
    case CorvelTextRole::title:
        return CorvelTypography::text(13, QFont::Normal);
    case CorvelTextRole::name:
        return CorvelTypography::text(12, QFont::DemiBold);
    case CorvelTextRole::body:
        return CorvelTypography::text(13, QFont::Normal);
    case CorvelTextRole::label:
        return CorvelTypography::text(12, QFont::DemiBold);
    case CorvelTextRole::meta:
        return CorvelTypography::text(12, QFont::Normal);
    case CorvelTextRole::caption:
        return CorvelTypography::text(11, QFont::Medium);
    case CorvelTextRole::timestamp:
        return CorvelTypography::tabularDigits(11);
    case CorvelTextRole::documentHeading:
        return CorvelTypography::text(16, QFont::DemiBold);
    case CorvelTextRole::cardTitle:
        return CorvelTypography::text(15, QFont::DemiBold);
    case CorvelTextRole::sectionTitle:
        return CorvelTypography::text(14, QFont::DemiBold);
    case CorvelTextRole::largeControl:
        return CorvelTypography::text(14, QFont::Medium);
    case CorvelTextRole::lead:
        return CorvelTypography::text(14, QFont::Normal);
    case CorvelTextRole::control:
        return CorvelTypography::text(13, QFont::Medium);
    case CorvelTextRole::compactControl:
        return CorvelTypography::text(12, QFont::Medium);
    case CorvelTextRole::footnote:
        return CorvelTypography::text(11, QFont::Normal);
    case CorvelTextRole::badge:
        return CorvelTypography::text(11, QFont::DemiBold);
    case CorvelTextRole::fine:
        return CorvelTypography::text(10, QFont::Normal);
    case CorvelTextRole::fineLabel:
        return CorvelTypography::text(10, QFont::Medium);
    case CorvelTextRole::fineBadge:
        return CorvelTypography::text(10, QFont::DemiBold);
    case CorvelTextRole::microBadge:
        return CorvelTypography::text(9, QFont::DemiBold);
    }
    // Reached only by a value that is none of the enumerators; it gets the same font as body.
    return CorvelTypography::text(13, QFont::Normal);
}

CorvelTheme::Role textRoleColor(CorvelTextRole role) {
    switch (role) {
    case CorvelTextRole::pageTitle:
    case CorvelTextRole::heading:
    case CorvelTextRole::title:
    case CorvelTextRole::name:
    case CorvelTextRole::documentHeading:
    case CorvelTextRole::cardTitle:
    case CorvelTextRole::sectionTitle:
    case CorvelTextRole::largeControl:
    case CorvelTextRole::control:
    case CorvelTextRole::compactControl:
        return CorvelTheme::Role::text;
    // The theme table currently gives textBody and textMuted equal values, so these roles look the
    // same as the muted ones below until either table entry changes.
    case CorvelTextRole::body:
    case CorvelTextRole::lead:
        return CorvelTheme::Role::textBody;
    case CorvelTextRole::label:
    case CorvelTextRole::meta:
    case CorvelTextRole::caption:
    case CorvelTextRole::timestamp:
    case CorvelTextRole::footnote:
    case CorvelTextRole::badge:
    case CorvelTextRole::fine:
    case CorvelTextRole::fineLabel:
    case CorvelTextRole::fineBadge:
    case CorvelTextRole::microBadge:
        return CorvelTheme::Role::textMuted;
    }
    return CorvelTheme::Role::text;
}

// Only body text gets extra spacing; a paragraph of three wrapped lines has two gaps, so it grows
// by 8.
qreal textRoleLineSpacing(CorvelTextRole role) {
    return role == CorvelTextRole::body ? 4.0 : 0.0;
}

// A null widget is ignored.
void corvelText(QWidget* widget, CorvelTextRole role) {
    if (widget == nullptr) {
        return;
    }
    widget->setFont(textRoleFont(role));
    // Both palette roles are bound because widgets differ in which they draw with: a QLabel uses
    // WindowText, a QLineEdit uses Text.
    ThemeColorBinding::bind(
        widget, {{QPalette::WindowText, textRoleColor(role)}, {QPalette::Text, textRoleColor(role)}});
}

} // namespace corvel
