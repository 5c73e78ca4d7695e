/*
 * Answers height queries from a short list of earlier measurements and asks QLabel only for a
 * width not yet in it. Each query first compares the text, wrapping, margin and indent with those
 * last measured, while font, style and contents-rect changes arrive as events that empty the list.
 */
#include "ui/settings/SettingsLabel.h"

#include <QEvent>

namespace corvel {

SettingsLabel::SettingsLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void SettingsLabel::forgetIfStale() const {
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

int SettingsLabel::heightForWidth(int width) const {
    forgetIfStale();
    for (const Measured& known : measured_) {
        if (known.width == width) {
            return known.height;
        }
    }
    const int height = QLabel::heightForWidth(width);
    // A hit does not reorder the list, so the oldest measurement goes first: with eight widths
    // held, a ninth drops the first one.
    if (measured_.size() == kRemembered) {
        measured_.removeFirst();
    }
    measured_.append({width, height});
    return height;
}

void SettingsLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        measured_.clear();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

} // namespace corvel
