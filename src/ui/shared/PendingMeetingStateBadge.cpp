#include "ui/shared/PendingMeetingStateBadge.h"

#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/SymbolImage.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvel {

PendingMeetingStateBadge::PendingMeetingStateBadge(const PendingMeetingStatusPresentation& status,
                                                   bool showsTitle, QWidget* parent)
    : QWidget(parent)
    , showsTitle_(showsTitle) {
    setFont(textRoleFont(CorvelTextRole::badge));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    CorvelAccessibility::makeSingleElement(this, QAccessible::StaticText);
    setStatus(status);
}

void PendingMeetingStateBadge::setStatus(const PendingMeetingStatusPresentation& status) {
    status_ = status;
    setToolTip(status.title);
    setAccessibleName(status.title);
    updateGeometry();
    update();
}

qreal PendingMeetingStateBadge::symbolSide() const {
    return std::ceil(QFontMetricsF(font()).height() * 0.9);
}

QSize PendingMeetingStateBadge::sizeHint() const {
    if (!showsTitle_) {
        return {kSymbolOnlySide, kSymbolOnlySide};
    }
    const QFontMetricsF metrics(font());
    const qreal width =
        2 * kHorizontalPadding + symbolSide() + kSpacing + metrics.horizontalAdvance(status_.title);
    const qreal height = 2 * kVerticalPadding + std::max(symbolSide(), metrics.height());
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void PendingMeetingStateBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    RoundedBox{box, RoundedBox::capsuleRadius(box), CorvelTheme::color(status_.tint, palette(), 0.12),
               Qt::transparent, 0}
        .paint(painter);
    const QColor ink = CorvelTheme::color(status_.tint, palette());
    const qreal side = symbolSide();
    if (!showsTitle_) {
        SymbolImage::paint(painter,
                           QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                           status_.symbol, ink);
        return;
    }
    qreal x = kHorizontalPadding;
    SymbolImage::paint(painter, QRectF(x, box.center().y() - side / 2, side, side), status_.symbol, ink);
    x += side + kSpacing;
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, box.right() - x, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, status_.title);
}

} // namespace corvel
