/*
 * Paints a line of text that behaves as a button and takes exactly the room the text needs. The
 * fixed size policy makes layouts use sizeHint as it is, and paintEvent draws in the same font
 * from the left edge.
 */
#include "ui/design/CorvelLinkButton.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvel {

CorvelLinkButton::CorvelLinkButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent) {
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    corvelClickableCursor(this);
    KeyboardFocusRing::attach(this, 4);
}

QSize CorvelLinkButton::sizeHint() const {
    // Rounds up because the text is not elided when painted: an advance of 61.2 needs 62 pixels,
    // and 61 would cut the last glyph.
    return {static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))),
            fontMetrics().height()};
}

void CorvelLinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(CorvelTheme::color(isEnabled() ? CorvelTheme::Role::accent : CorvelTheme::Role::textMuted,
                                      palette()));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

} // namespace corvel
