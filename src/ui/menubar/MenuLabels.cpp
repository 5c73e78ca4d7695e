/*
 * Builds the labels on one shared base, line, to which wrapping adds its layout behaviour; the
 * colour is bound to a theme role rather than fixed.
 */
#include "ui/menubar/MenuLabels.h"

#include "ui/design/CorvelTypography.h"
#include "ui/design/ThemeColorBinding.h"

#include <QLabel>

namespace corvel {

QLabel* MenuLabels::wrapping(QWidget* parent, qreal pixelSize, QFont::Weight weight,
                             CorvelTheme::Role color) {
    QLabel* label = line(parent, pixelSize, weight, color);
    label->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // The new policy replaces the label's whole policy, so height-for-width must be set on it
    // again for a layout to give wrapped text its full height.
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

void MenuLabels::recolor(QLabel* label, CorvelTheme::Role color) {
    ThemeColorBinding::bind(label, {{QPalette::WindowText, color}});
}

QLabel* MenuLabels::line(QWidget* parent, qreal pixelSize, QFont::Weight weight, CorvelTheme::Role color) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(CorvelTypography::text(pixelSize, weight));
    ThemeColorBinding::bind(label, {{QPalette::WindowText, color}});
    return label;
}

} // namespace corvel
