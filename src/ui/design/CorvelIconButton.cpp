/*
 * Draws a fixed-size square button by hand and maps its state to colours. The state is the
 * selected flag kept here plus the down flag kept by Qt. Setters only store and ask for a repaint;
 * paintEvent then reads the colours and scale afresh, so nothing derived can go stale.
 */
#include "ui/design/CorvelIconButton.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/SymbolImage.h"

#include <QPainter>

namespace corvel {

namespace {

constexpr int kSide = 32;
constexpr qreal kRadius = 8;
constexpr qreal kGlyphSide = 16;

} // namespace

CorvelIconButton::CorvelIconButton(Glyph glyph, QWidget* parent)
    : QAbstractButton(parent)
    , glyph_(std::move(glyph)) {
    setFixedSize(kSide, kSide);
    setFont(textRoleFont(CorvelTextRole::control));
    // The pressed scale has no animation of its own.
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
    corvelClickableCursor(this);
    KeyboardFocusRing::attach(this, kRadius);
}

CorvelIconButton::Glyph CorvelIconButton::symbolGlyph(const QString& symbolName) {
    // Captures the name by value, since the returned function is stored in a button and runs long
    // after this call's argument is gone.
    return [symbolName](QPainter& painter, const QRectF& rect, const QColor& color) {
        SymbolImage::paint(painter, rect, symbolName, color);
    };
}

void CorvelIconButton::setSelected(bool selected) {
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    update();
}

void CorvelIconButton::setGlyph(Glyph glyph) {
    glyph_ = std::move(glyph);
    update();
}

QColor CorvelIconButton::fillColor() const {
    using Role = CorvelTheme::Role;
    // Pressing borrows the selected fill, while labelColor looks at selection alone, so a press on
    // an unselected button keeps the muted label.
    return CorvelTheme::color(selected_ || isDown() ? Role::toolbarControlHover : Role::toolbarControl,
                              palette());
}

QColor CorvelIconButton::borderColor() const {
    return CorvelTheme::color(CorvelTheme::Role::border, palette());
}

QColor CorvelIconButton::labelColor() const {
    return CorvelTheme::color(selected_ ? CorvelTheme::Role::text : CorvelTheme::Role::textMuted, palette());
}

void CorvelIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // Goes before any drawing so that box and glyph shrink together: at 0.96 the 32 wide box
    // covers 30.72.
    scaleAboutCentre(painter, box, pressScale());
    RoundedBox{box, kRadius, fillColor(), borderColor(), 1}.paint(painter);
    // A glyph wins over the text; with neither, only the box is drawn. Centred in 32, the glyph's
    // 16 wide square runs from 8 to 24.
    if (glyph_) {
        const QRectF glyphRect(box.center() - QPointF(kGlyphSide / 2, kGlyphSide / 2),
                               QSizeF(kGlyphSide, kGlyphSide));
        glyph_(painter, glyphRect, labelColor());
    } else if (!text().isEmpty()) {
        painter.setPen(labelColor());
        painter.setFont(font());
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

} // namespace corvel
