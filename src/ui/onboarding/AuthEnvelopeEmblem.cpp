/*
 * Paints the emblem in two layers, a rounded box in a faint accent tint and the symbol over it,
 * with the colours looked up from the palette at each paint.
 */
#include "ui/onboarding/AuthEnvelopeEmblem.h"

#include "ui/design/CorvelTheme.h"
#include "ui/design/SymbolImage.h"

#include <QPainter>
#include <QPainterPath>

namespace corvel {

AuthEnvelopeEmblem::AuthEnvelopeEmblem(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(kSide, kSide);
}

void AuthEnvelopeEmblem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(box, CorvelTheme::color(CorvelTheme::Role::accent, palette(), 0.1));
    // Centres the symbol: (56 - 24) / 2.0 leaves 16 on each side.
    const qreal inset = (kSide - kSymbolSize) / 2.0;
    SymbolImage::paint(painter, QRectF(inset, inset, kSymbolSize, kSymbolSize),
                       QStringLiteral("envelope.badge"),
                       CorvelTheme::color(CorvelTheme::Role::accent, palette()));
}

} // namespace corvel
