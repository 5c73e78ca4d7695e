/*
 * Paints a status symbol directly, without child widgets. setStatus stores the value and schedules
 * a repaint, and paintEvent resolves the tint against the palette at that moment.
 */
#include "ui/shared/PendingMeetingStateMark.h"

#include "ui/design/CorvelAccessibility.h"
#include "ui/design/SymbolImage.h"

#include <QPainter>

namespace corvel {

PendingMeetingStateMark::PendingMeetingStateMark(const PendingMeetingStatusPresentation& status,
                                                 QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    CorvelAccessibility::makeSingleElement(this, QAccessible::StaticText);
    setStatus(status);
}

void PendingMeetingStateMark::setStatus(const PendingMeetingStatusPresentation& status) {
    status_ = status;
    setToolTip(status.title);
    setAccessibleName(status.title);
    update();
}

void PendingMeetingStateMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // QRectF keeps the true centre: in a 16-point square it is 8, so the 11-point symbol starts at
    // 2.5. QRect::center would round to 7.
    const QPointF centre = QRectF(rect()).center();
    SymbolImage::paint(
        painter, QRectF(centre.x() - kSymbolSide / 2, centre.y() - kSymbolSide / 2, kSymbolSide, kSymbolSide),
        status_.symbol, CorvelTheme::color(status_.tint, palette()));
}

} // namespace corvel
