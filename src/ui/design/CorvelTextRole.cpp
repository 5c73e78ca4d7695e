#include "ui/design/CorvelTextRole.h"

#include "ui/design/CorvelTypography.h"
#include "ui/design/ThemeColorBinding.h"

#include <QWidget>

namespace corvel {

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
    }
    return CorvelTypography::text(13, QFont::Normal);
}

CorvelTheme::Role textRoleColor(CorvelTextRole role) {
    switch (role) {
    case CorvelTextRole::pageTitle:
    case CorvelTextRole::heading:
    case CorvelTextRole::title:
    case CorvelTextRole::name:
        return CorvelTheme::Role::text;
    case CorvelTextRole::body:
        return CorvelTheme::Role::textBody;
    case CorvelTextRole::label:
    case CorvelTextRole::meta:
    case CorvelTextRole::caption:
    case CorvelTextRole::timestamp:
        return CorvelTheme::Role::textMuted;
    }
    return CorvelTheme::Role::text;
}

qreal textRoleLineSpacing(CorvelTextRole role) {
    return role == CorvelTextRole::body ? 4.0 : 0.0;
}

void corvelText(QWidget* widget, CorvelTextRole role) {
    if (widget == nullptr) {
        return;
    }
    widget->setFont(textRoleFont(role));
    ThemeColorBinding::bind(
        widget, {{QPalette::WindowText, textRoleColor(role)}, {QPalette::Text, textRoleColor(role)}});
}

} // namespace corvel
