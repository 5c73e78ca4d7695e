/*
 * Flows the items from left to right and starts a new line when the next one would cross the right
 * edge. One pass over the items serves both questions a height-for-width layout is asked:
 * heightForWidth() runs it without moving anything, and setGeometry() runs it again and places the
 * items, so height and placement agree for the same width. Empty items, such as hidden widgets,
 * take neither room nor spacing.
 */
#include "ui/menubar/WrappingRowLayout.h"

#include <QWidget>

#include <algorithm>

namespace corvel {

WrappingRowLayout::WrappingRowLayout(int spacing, QWidget* parent)
    : QLayout(parent) {
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

WrappingRowLayout::~WrappingRowLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item; // NOLINT(cppcoreguidelines-owning-memory): QLayout owns its items
    }
}

void WrappingRowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* WrappingRowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* WrappingRowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int WrappingRowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrappingRowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        width += (width > 0 ? spacing() : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    return {width, height};
}

// The widest and the tallest hint set the minimum, so at that width each item still fits on a line
// of its own.
QSize WrappingRowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->sizeHint());
        }
    }
    return size;
}

void WrappingRowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrappingRowLayout::arrange(const QRect& rect, bool apply) const {
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        // A control wider than the row takes the row; its own drawing decides what then shows.
        const QSize hint = item->sizeHint().boundedTo(QSize(rect.width(), QWIDGETSIZE_MAX));
        // The first item of a line does not wrap, so no line stays empty. With width 100 and
        // spacing 8, items 60 and 40 wide need 60 + 8 + 40 = 108, and the second moves down.
        if (x > rect.x() && x + hint.width() > rect.x() + rect.width()) {
            x = rect.x();
            y += lineHeight + spacing();
            lineHeight = 0;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), hint));
        }
        x += hint.width() + spacing();
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y();
}

} // namespace corvel
