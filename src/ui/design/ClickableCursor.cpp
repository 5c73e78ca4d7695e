/*
 * Ties a widget's cursor to its enabled state: a child object filters the widget's events and sets
 * the cursor again on EnabledChange, which Qt also sends when a parent is enabled or disabled.
 */
#include "ui/design/ClickableCursor.h"

#include <QEvent>
#include <QWidget>

namespace corvel {

ClickableCursor::ClickableCursor(QWidget* widget)
    : QObject(widget)
    , widget_(widget) {
    widget_->installEventFilter(this);
}

void ClickableCursor::install(QWidget* widget) {
    if (widget == nullptr ||
        widget->findChild<ClickableCursor*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) {
        return;
    }
    auto* cursor = new ClickableCursor(widget); // owned by the widget
    // The filter reports later changes only, so the present state is applied here.
    cursor->apply();
}

bool ClickableCursor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && event->type() == QEvent::EnabledChange) {
        apply();
    }
    return QObject::eventFilter(watched, event);
}

void ClickableCursor::apply() {
    if (widget_->isEnabled()) {
        widget_->setCursor(Qt::PointingHandCursor);
    } else {
        widget_->unsetCursor();
    }
}

} // namespace corvel
