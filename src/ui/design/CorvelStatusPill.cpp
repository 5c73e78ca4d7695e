/*
 * Sizes and paints a capsule holding a symbol and a title in one tint. sizeHint() and paintEvent()
 * both take the symbol's side from symbolSide() and the end padding from horizontalPadding(), so
 * the measured width matches what is drawn. The look is set at construction, while title, symbol
 * and tint can change later through setters that request a new layout as well as a repaint.
 */
#include "ui/design/CorvelStatusPill.h"

#include "ui/design/CorvelTextRole.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/SymbolImage.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvel {

CorvelStatusPill::CorvelStatusPill(const QString& title, const QString& symbolName, ThemeColor tint,
                                   QWidget* parent)
    : CorvelStatusPill(Look::pill, title, symbolName, tint, parent) {}

CorvelStatusPill::CorvelStatusPill(Look look, const QString& title, const QString& symbolName,
                                   ThemeColor tint, QWidget* parent)
    : QWidget(parent)
    , look_(look)
    , title_(title)
    , symbolName_(symbolName)
    , tint_(tint) {
    setFont(textRoleFont(look == Look::pill ? CorvelTextRole::caption : CorvelTextRole::badge));
    // With a fixed policy a layout holds the widget at sizeHint(), so a new title changes the
    // width only once updateGeometry() has announced it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CorvelStatusPill::setTitle(const QString& title) {
    title_ = title;
    updateGeometry();
    update();
}

void CorvelStatusPill::setContent(const QString& title, const QString& symbolName, ThemeColor tint) {
    symbolName_ = symbolName;
    tint_ = tint;
    // setTitle() requests the layout and repaint for all three values; a symbol that appears or
    // goes changes the width too.
    setTitle(title);
}

qreal CorvelStatusPill::symbolSide() const {
    if (symbolName_.isEmpty()) {
        return 0;
    }
    // The pill measures its line in whole pixels, the badges to the fraction.
    const qreal line = look_ == Look::pill ? fontMetrics().height() : QFontMetricsF(font()).height();
    // A line height of 14 gives ceil(12.6) = 13. The 0 returned above for an empty name tells
    // callers to leave out both the symbol and its gap.
    return std::ceil(line * 0.9);
}

int CorvelStatusPill::horizontalPadding() const {
    return look_ == Look::pill ? kPillPadding : kBadgeHorizontalPadding;
}

QSize CorvelStatusPill::sizeHint() const {
    if (look_ == Look::symbolBadge) {
        return {kSymbolBadgeSide, kSymbolBadgeSide};
    }
    const QFontMetricsF metrics(font());
    const qreal symbol = symbolSide();
    // A pill with a 13 symbol and a title 40.2 wide needs 2 * 8 + 13 + 5 + 40.2 = 74.2, rounded up
    // to 75 so that the title is not cut.
    const qreal width =
        2 * horizontalPadding() + (symbol > 0 ? symbol + kSpacing : 0) + metrics.horizontalAdvance(title_);
    if (look_ == Look::pill) {
        return {static_cast<int>(std::ceil(width)), kPillHeight};
    }
    const qreal height = 2 * kBadgeVerticalPadding + std::max(symbol, metrics.height());
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void CorvelStatusPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pill = look_ == Look::pill;
    // The pill keeps its height in a taller slot, centred; the badges fill themselves.
    const QRectF box =
        pill ? QRectF(0, (height() - kPillHeight) / 2.0, width(), kPillHeight) : QRectF(rect());
    RoundedBox{box, RoundedBox::capsuleRadius(box), tint_.withOpacity(pill ? 0.1 : 0.12).resolve(palette()),
               pill ? tint_.withOpacity(0.16).resolve(palette()) : QColor(Qt::transparent), pill ? 1.0 : 0.0}
        .paint(painter);
    const QColor ink = tint_.resolve(palette());
    const qreal symbol = symbolSide();
    if (look_ == Look::symbolBadge) {
        SymbolImage::paint(
            painter, QRectF(box.center().x() - symbol / 2, box.center().y() - symbol / 2, symbol, symbol),
            symbolName_, ink);
        // This look ends here: its title is stored but not painted.
        return;
    }
    const int padding = horizontalPadding();
    qreal x = padding;
    if (symbol > 0) {
        SymbolImage::paint(painter, QRectF(x, box.center().y() - symbol / 2, symbol, symbol), symbolName_,
                           ink);
        x += symbol + kSpacing;
    }
    painter.setPen(ink);
    painter.setFont(font());
    // The text box stops one padding short of the right end. In a slot wider than the hint, the
    // spare room falls after the left-aligned title.
    painter.drawText(QRectF(x, box.y(), box.right() - padding - x, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
}

} // namespace corvel
