#include "ui/window/MeetingNotesGlobalSearchLayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace corvel {

MeetingNotesGlobalSearchLayer::MeetingNotesGlobalSearchLayer(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MeetingNotesGlobalSearchOverlay"));
}

MeetingNotesGlobalSearchLayer::~MeetingNotesGlobalSearchLayer() {
    if (holdingKeys_) {
        qApp->removeEventFilter(this);
    }
}

void MeetingNotesGlobalSearchLayer::setPanel(QWidget* panel) {
    panel_ = panel;
}

void MeetingNotesGlobalSearchLayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!holdingKeys_) {
        holdingKeys_ = true;
        qApp->installEventFilter(this);
    }
}

void MeetingNotesGlobalSearchLayer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (holdingKeys_) {
        holdingKeys_ = false;
        qApp->removeEventFilter(this);
    }
}

bool MeetingNotesGlobalSearchLayer::isBehind(const QWidget& widget) const {
    return widget.window() == window() && &widget != this && !isAncestorOf(&widget);
}

void MeetingNotesGlobalSearchLayer::takeFocusBack() {
    const QWidget* const focused = QApplication::focusWidget();
    if (isVisible() && panel_ != nullptr && focused != nullptr && isBehind(*focused)) {
        panel_->setFocus(Qt::OtherFocusReason);
    }
}

bool MeetingNotesGlobalSearchLayer::eventFilter(QObject* watched, QEvent* event) {
    if (!isVisible() || !watched->isWidgetType()) {
        return false;
    }
    const auto& widget = *static_cast<QWidget*>(watched);
    if (widget.window() != window()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Taken as a key of the focused control, so no shortcut of the window behind acts on it; Ctrl+K
        // stays the window's, to bring the keys back to the search field.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->keyCombination() != QKeyCombination(Qt::ControlModifier, Qt::Key_K)) {
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            Q_EMIT dismissRequested();
            return true;
        }
        // A key sent to a control behind the scrim never reaches it.
        return isBehind(widget);
    }
    case QEvent::KeyRelease:
        return isBehind(widget);
    case QEvent::FocusIn:
        if (isBehind(widget)) {
            // Once the focus change under way has finished, the keys go back to the panel.
            QTimer::singleShot(0, this, &MeetingNotesGlobalSearchLayer::takeFocusBack);
        }
        return false;
    default:
        return false;
    }
}

void MeetingNotesGlobalSearchLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.24 * 255)));
}

void MeetingNotesGlobalSearchLayer::mousePressEvent(QMouseEvent* event) {
    if (panel_ == nullptr || !panel_->geometry().contains(event->position().toPoint())) {
        Q_EMIT dismissRequested();
    }
    event->accept();
}

void MeetingNotesGlobalSearchLayer::resizeEvent(QResizeEvent*) {
    if (panel_ != nullptr) {
        const QSize size = panel_->sizeHint().expandedTo(panel_->minimumSize());
        panel_->setGeometry(
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }
}

} // namespace corvel
