/*
 * Keeps one child widget centred in a column with side margins and a maximum width. No layout is
 * installed: contentRect computes the child's rectangle, and both the constructor and resizeEvent
 * apply it. Size changes inside the child travel the other way, through the event filter, to the
 * layout that holds the column.
 */
#include "ui/shared/MeetingNotesReadingColumn.h"

#include <QEvent>

#include <algorithm>

namespace corvel {

MeetingNotesReadingColumn::MeetingNotesReadingColumn(QWidget* content, int maximumWidth, int margin,
                                                     QWidget* parent)
    : QWidget(parent)
    , content_(content)
    , maximumWidth_(maximumWidth)
    , margin_(margin) {
    // Reparenting comes first because the geometry set next is relative to the parent; it also
    // makes the column delete the content.
    content_->setParent(this);
    content_->setGeometry(contentRect(width(), height(), maximumWidth_, margin_));
    // The content's own layout changes (a row shown or hidden) reach the column's parent layout.
    content_->installEventFilter(this);
}

bool MeetingNotesReadingColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

MeetingNotesReadingColumn* MeetingNotesReadingColumn::homeColumn(QWidget* content, QWidget* parent) {
    return new MeetingNotesReadingColumn(content, kHomeMaximumWidth, kHomeMargin, parent); // owned by parent
}

MeetingNotesReadingColumn* MeetingNotesReadingColumn::readingColumn(QWidget* content, QWidget* parent) {
    return new MeetingNotesReadingColumn(content, kReadingMaximumWidth, kReadingMargin,
                                         parent); // owned by parent
}

QRect MeetingNotesReadingColumn::contentRect(int width, int height, int maximumWidth, int margin) {
    // With a maximum of 760 and margins of 44, a width of 1000 leaves 912, cut to 760 at x = 120;
    // a width of 500 gives 412 at x = 44; a width of 60 gives 0, not -28. `maximumWidth` must not
    // be negative, or std::clamp is undefined.
    const int inner = std::clamp(width - 2 * margin, 0, maximumWidth);
    const int x = (width - inner) / 2;
    return {x, 0, inner, std::max(0, height)};
}

QSize MeetingNotesReadingColumn::sizeHint() const {
    const QSize content = content_->sizeHint();
    return {std::min(content.width(), maximumWidth_) + 2 * margin_, content.height()};
}

QSize MeetingNotesReadingColumn::minimumSizeHint() const {
    // The content's own minimum width is left out, so the column can be squeezed down to its
    // margins.
    return {2 * margin_, content_->minimumSizeHint().height()};
}

void MeetingNotesReadingColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    content_->setGeometry(contentRect(width(), height(), maximumWidth_, margin_));
}

} // namespace corvel
