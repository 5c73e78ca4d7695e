/*
 * Paints a one-pixel line across whatever width the layout gives, reading the colour from the
 * current palette at each paint and keeping out of accessibility.
 */
#include "ui/menubar/MenuDivider.h"

#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelTheme.h"

#include <QPainter>

namespace corvel {

MenuDivider::MenuDivider(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    CorvelAccessibility::hide(this);
}

void MenuDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CorvelTheme::color(CorvelTheme::Role::border, palette()));
}

} // namespace corvel
