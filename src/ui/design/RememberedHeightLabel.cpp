/*
 * Keeps QLabel's height answers in a short list searched by width. Text, wrapping, margin and
 * indent are compared at each query, while font, style and contents-rect changes arrive as events
 * and clear the list.
 */
#include "ui/design/RememberedHeightLabel.h"

#include <QEvent>

namespace corvel {

RememberedHeightLabel::RememberedHeightLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void RememberedHeightLabel::forgetIfStale() const {
    // QLabel::setText is not virtual: the text is compared instead (shared data, so usually a pointer).
    const QString current = text();
    if (current != measuredText_ || wordWrap() != measuredWrap_ || margin() != measuredMargin_ ||
        indent() != measuredIndent_) {
        measured_.clear();
        measuredText_ = current;
        measuredWrap_ = wordWrap();
        measuredMargin_ = margin();
        measuredIndent_ = indent();
    }
}

int RememberedHeightLabel::heightForWidth(int width) const {
    forgetIfStale();
    for (const Measured& known : measured_) {
        if (known.width == width) {
            return known.height;
        }
    }
    const int height = QLabel::heightForWidth(width);
    // The oldest measurement goes first, however recently it was used: a ninth width drops the
    // first one measured.
    if (measured_.size() == kRemembered) {
        measured_.removeFirst();
    }
    measured_.append({width, height});
    return height;
}

void RememberedHeightLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        // Cleared before the base class reacts, so nothing it asks for is answered from old
        // heights.
        measured_.clear();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

} // namespace corvel
