/*
 * Paints a capsule button that is just large enough for its title and takes its colours from one
 * flag. setMutedLook stores the flag and asks for a repaint, during which paintEvent reads it
 * through fillColor and labelColor. The title does not follow the flag, so the owner has to set
 * both.
 */
#include "ui/menubar/MicrophoneMutePill.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/RoundedBox.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;
constexpr int kHorizontalPadding = 8;
constexpr int kVerticalPadding = 3;

} // namespace

MicrophoneMutePill::MicrophoneMutePill(QWidget* parent)
    : QAbstractButton(parent) {
    setFont(textRoleFont(CorvelTextRole::fineBadge));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    corvelClickableCursor(this);
}

void MicrophoneMutePill::setMutedLook(bool muted) {
    muted_ = muted;
    // The flag affects colours only, so a repaint is enough and the layout need not run again.
    update();
}

QColor MicrophoneMutePill::fillColor() const {
    return CorvelTheme::color(muted_ ? Role::errorSurface : Role::muted, palette());
}

QColor MicrophoneMutePill::labelColor() const {
    return CorvelTheme::color(muted_ ? Role::error : Role::textMuted, palette());
}

QSize MicrophoneMutePill::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Both measures are rounded up before the padding is added: a title 30.4 wide and 12.1 high
    // gives 31 + 16 = 47 by 13 + 6 = 19.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 * kHorizontalPadding,
            static_cast<int>(std::ceil(metrics.height())) + 2 * kVerticalPadding};
}

void MicrophoneMutePill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    RoundedBox{box, RoundedBox::capsuleRadius(box), fillColor(), Qt::transparent, 0}.paint(painter);
    if (hasFocus()) {
        painter.setPen(QPen(CorvelTheme::color(Role::focus, palette()), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen so the stroke is not clipped. The radius is taken again from this
        // smaller rectangle, so the ring's ends fit its own height.
        const QRectF ring = box.adjusted(0.75, 0.75, -0.75, -0.75);
        painter.drawRoundedRect(ring, RoundedBox::capsuleRadius(ring), RoundedBox::capsuleRadius(ring));
    }
    painter.setPen(labelColor());
    painter.setFont(font());
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace corvel
