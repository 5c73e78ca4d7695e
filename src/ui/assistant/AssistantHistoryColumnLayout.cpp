/*
 * Stacks items vertically and remembers the total height for one outer width, so repeated
 * questions about the same width cost nothing. Changes to items_ call invalidate, which empties
 * that memory; heightForWidth or setGeometry then fills it again. The stacking rule is written
 * twice, in stackedHeight to measure and in setGeometry to place, and the two must agree, or the
 * column would get a height that its rows do not fit. The layout owns its items but not the
 * widgets in them.
 */
#include "ui/assistant/AssistantHistoryColumnLayout.h"

#include <QHash>
#include <QLayoutItem>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace corvel {

namespace {

// What the item remembers: its height for a width when it has one, else its preferred height.
int itemHeight(const QLayoutItem* item, int width) {
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

// Moves or sizes the item only when its rectangle changes; a widget is placed directly, so its
// maximum size (which Qt measures from the whole row) is never asked for.
void place(QLayoutItem* item, const QRect& area) {
    if (QWidget* const widget = item->widget(); widget != nullptr) {
        if (widget->geometry() != area) {
            widget->setGeometry(area);
        }
    } else if (item->geometry() != area) {
        item->setGeometry(area);
    }
}

} // namespace

AssistantHistoryColumnLayout::AssistantHistoryColumnLayout(QWidget* parent)
    : QLayout(parent) {}

AssistantHistoryColumnLayout::~AssistantHistoryColumnLayout() {
    // Deletes the layout items only; the widgets belong to their parent widget.
    qDeleteAll(items_);
}

void AssistantHistoryColumnLayout::setWidgets(const QList<QWidget*>& widgets) {
    QHash<const QWidget*, QLayoutItem*> kept;
    kept.reserve(items_.size());
    QList<QLayoutItem*> dropped;
    for (QLayoutItem* item : std::as_const(items_)) {
        // Items without a widget, such as a spacer given to addItem, and a second item for the
        // same widget cannot be matched by widget, so they are dropped.
        if (item->widget() != nullptr && !kept.contains(item->widget())) {
            kept.insert(item->widget(), item);
        } else {
            dropped.append(item);
        }
    }
    QList<QLayoutItem*> items;
    items.reserve(widgets.size());
    QSet<const QWidget*> listed;
    listed.reserve(widgets.size());
    for (QWidget* widget : widgets) {
        // A list of A, null, B, A therefore gives the column A, B.
        if (widget == nullptr || listed.contains(widget)) {
            continue;
        }
        listed.insert(widget);
        // Taking the item out of kept leaves there only the widgets that are no longer listed,
        // which join the dropped ones below. A widget not found gives null and gets a new item.
        QLayoutItem* item = kept.take(widget);
        if (item == nullptr) {
            // Not in this layout, so Qt's search of it for the widget finds nothing to take out.
            addChildWidget(widget);
            item = new QWidgetItemV2(widget);
        }
        items.append(item);
    }
    dropped.append(kept.values());
    // Equal lists mean that each old item was reused, so dropped is empty and returning here leaks
    // nothing; the measured height stays valid too.
    if (items == items_) {
        return;
    }
    // The new list is stored before the old items are deleted, so items_ never holds a deleted
    // pointer.
    items_ = items;
    qDeleteAll(dropped);
    invalidate();
}

bool AssistantHistoryColumnLayout::putInPlaceOf(QWidget* from, QWidget* to) {
    // The last test also turns away `from` and `to` being the same widget of this layout.
    if (from == nullptr || to == nullptr || indexOf(to) >= 0) {
        return false;
    }
    const int index = indexOf(from);
    if (index < 0) {
        return false;
    }
    // Gives `to` the column's parent widget and takes it out of a layout it was in before. It is
    // not in this one, so index still points at the item of `from`.
    addChildWidget(to);
    delete items_[index];
    items_[index] = new QWidgetItemV2(to);
    invalidate();
    return true;
}

int AssistantHistoryColumnLayout::indexOf(const QWidget* widget) const {
    const auto found = std::find_if(items_.cbegin(), items_.cend(),
                                    [widget](const QLayoutItem* item) { return item->widget() == widget; });
    return found == items_.cend() ? -1 : static_cast<int>(found - items_.cbegin());
}

void AssistantHistoryColumnLayout::addItem(QLayoutItem* item) {
    // The layout owns the item from here on and deletes it in setWidgets, putInPlaceOf or the
    // destructor unless takeAt hands it out first.
    items_.append(item);
    invalidate();
}

int AssistantHistoryColumnLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* AssistantHistoryColumnLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* AssistantHistoryColumnLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) {
        return nullptr;
    }
    // Ownership goes to the caller, as Qt expects of takeAt; the destructor no longer sees the
    // item.
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

QSize AssistantHistoryColumnLayout::sizeHint() const {
    // As wide as last laid out, so the height asked with it is the one already measured.
    const QMargins margins = contentsMargins();
    // Before the first layout laidOutWidth_ is -1, so the margins alone give the width and the
    // rows are measured at an inner width of 0.
    const int width = std::max(laidOutWidth_, margins.left() + margins.right());
    return {width, heightForWidth(width)};
}

QSize AssistantHistoryColumnLayout::minimumSize() const {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), margins.top() + margins.bottom()};
}

Qt::Orientations AssistantHistoryColumnLayout::expandingDirections() const {
    // The space below the last row is the column's own, as under a closing stretch.
    return Qt::Vertical;
}

bool AssistantHistoryColumnLayout::hasHeightForWidth() const {
    return true;
}

int AssistantHistoryColumnLayout::heightForWidth(int width) const {
    if (width != measuredWidth_) {
        measuredHeight_ = stackedHeight(width);
        measuredWidth_ = width;
    }
    return measuredHeight_;
}

void AssistantHistoryColumnLayout::setGeometry(const QRect& rect) {
    // Has to come first: it stores the rectangle that contentsRect() below reduces by the margins.
    QLayout::setGeometry(rect);
    laidOutWidth_ = rect.width();
    const QRect area = contentsRect();
    const int width = std::max(0, area.width());
    const int spacing = gap();
    int top = area.top();
    bool first = true;
    for (QLayoutItem* item : std::as_const(items_)) {
        if (item->isEmpty()) {
            continue;
        }
        // The gap goes before each visible row but the first, so hidden rows leave no double gap.
        // With a top of 10, rows of 40 and 60 and a gap of 8, the second row starts at 58 and top
        // ends at 118.
        if (!first) {
            top += spacing;
        }
        first = false;
        const int height = itemHeight(item, width);
        place(item, QRect(area.left(), top, width, height));
        top += height;
    }
    // What the scroll area asks next, measured on the way.
    const QMargins margins = contentsMargins();
    // Keyed by the outer width, as heightForWidth is asked. In the example above, with margins of
    // 10 at top and bottom, the height is 118 - 10 + 20 = 128, the same as stackedHeight would add
    // up.
    measuredWidth_ = rect.width();
    measuredHeight_ = top - area.top() + margins.top() + margins.bottom();
}

void AssistantHistoryColumnLayout::invalidate() {
    // Resetting the width is enough, since measuredHeight_ is read only after a width has matched
    // or been measured anew.
    measuredWidth_ = -1;
    QLayout::invalidate();
}

int AssistantHistoryColumnLayout::gap() const {
    // Qt can report a negative spacing when neither the layout nor the style sets one; clamping it
    // keeps rows from overlapping.
    return std::max(0, spacing());
}

int AssistantHistoryColumnLayout::stackedHeight(int width) const {
    const QMargins margins = contentsMargins();
    // Margins wider than the column leave an inner width of 0, not a negative one; setGeometry
    // clamps in the same way.
    const int inner = std::max(0, width - margins.left() - margins.right());
    const int spacing = gap();
    int height = margins.top() + margins.bottom();
    bool first = true;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        if (!first) {
            height += spacing;
        }
        first = false;
        height += itemHeight(item, inner);
    }
    return height;
}

} // namespace corvel
