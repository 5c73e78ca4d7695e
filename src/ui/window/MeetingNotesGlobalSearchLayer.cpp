/*
 * Paints a translucent black veil, centres the panel on each resize and turns presses outside it
 * into a dismiss request.
 */
#include "ui/window/MeetingNotesGlobalSearchLayer.h"

#include <QMouseEvent>
#include <QPainter>

namespace corvel {

MeetingNotesGlobalSearchLayer::MeetingNotesGlobalSearchLayer(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MeetingNotesGlobalSearchOverlay"));
}

void MeetingNotesGlobalSearchLayer::setPanel(QWidget* panel) {
    panel_ = panel;
}

void MeetingNotesGlobalSearchLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.24 * 255)));
}

void MeetingNotesGlobalSearchLayer::mousePressEvent(QMouseEvent* event) {
    if (panel_ == nullptr || !panel_->geometry().contains(event->position().toPoint())) {
        Q_EMIT dismissRequested();
    }
    // Accepted inside the panel's area too, so that no press travels on to the parent widget.
    event->accept();
}

void MeetingNotesGlobalSearchLayer::resizeEvent(QResizeEvent*) {
    if (panel_ != nullptr) {
        // The size hint wins unless the panel's minimum is larger. A 600-wide panel in a 1000-wide
        // layer starts at x = 200.
        const QSize size = panel_->sizeHint().expandedTo(panel_->minimumSize());
        panel_->setGeometry(
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }
}

} // namespace corvel
