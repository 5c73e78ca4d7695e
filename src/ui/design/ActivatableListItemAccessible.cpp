/*
 * Describes one row of a list to assistive technology and carries out actions on it. An item is a
 * view and a row number; index turns them into a fresh model index on each call, so text, rect and
 * state follow whatever the model now holds at that row. If the view, its model or the row is
 * missing, these return empty or invalid results and doAction does nothing.
 */
#include "ui/design/ActivatableListItemAccessible.h"

#include "ui/design/RowActivating.h"

#include <QListView>
#include <QWindow>

namespace corvel {

ActivatableListItemAccessible::ActivatableListItemAccessible(QListView* view, int row)
    : view_(view)
    , row_(row) {}

QModelIndex ActivatableListItemAccessible::index() const {
    const QListView* const view = view_.data();
    if (view == nullptr || view->model() == nullptr) {
        return {};
    }
    // Validity rests on the model returning an invalid index for a row that is out of range.
    return view->model()->index(row_, view->modelColumn(), view->rootIndex());
}

bool ActivatableListItemAccessible::isValid() const {
    return index().isValid();
}

QWindow* ActivatableListItemAccessible::window() const {
    const QListView* const view = view_.data();
    return view == nullptr ? nullptr : view->window()->windowHandle();
}

QAccessibleInterface* ActivatableListItemAccessible::parent() const {
    return view_ == nullptr ? nullptr : QAccessible::queryAccessibleInterface(view_.data());
}

QString ActivatableListItemAccessible::text(QAccessible::Text kind) const {
    const QModelIndex row = index();
    if (!row.isValid()) {
        return {};
    }
    switch (kind) {
    case QAccessible::Name: {
        // The accessible text wins, and the display text stands in when it is empty, so a row
        // without special wording is still named.
        const QString spoken = row.data(Qt::AccessibleTextRole).toString();
        return spoken.isEmpty() ? row.data(Qt::DisplayRole).toString() : spoken;
    }
    case QAccessible::Description:
        return row.data(Qt::AccessibleDescriptionRole).toString();
    default:
        return {};
    }
}

QRect ActivatableListItemAccessible::rect() const {
    const QListView* const view = view_.data();
    const QModelIndex row = index();
    if (view == nullptr || !row.isValid()) {
        return {};
    }
    const QRect shown = view->visualRect(row);
    // visualRect is relative to the viewport, so the corner is moved to screen coordinates and the
    // size stays. A row at (0, 40) in a viewport whose origin is at (300, 200) is reported at
    // (300, 240).
    return QRect(view->viewport()->mapToGlobal(shown.topLeft()), shown.size());
}

QAccessible::State ActivatableListItemAccessible::state() const {
    QAccessible::State state;
    const QListView* const view = view_.data();
    const QModelIndex row = index();
    if (view == nullptr || !row.isValid()) {
        state.invalid = true;
        return state;
    }
    state.selectable = true;
    state.focusable = true;
    state.selected = view->selectionModel() != nullptr && view->selectionModel()->isSelected(row);
    state.focused = view->hasFocus() && view->currentIndex() == row;
    // A row scrolled out of view is still valid. In a viewport 400 high, a row at y = 500 does not
    // intersect it and is reported as invisible and offscreen.
    if (!view->isVisible() || !view->viewport()->rect().intersects(view->visualRect(row))) {
        state.invisible = true;
        state.offscreen = true;
    }
    if (!view->isEnabled()) {
        state.disabled = true;
    }
    return state;
}

void* ActivatableListItemAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The result travels as void*, so the cast to the action base must happen here, where the
    // compiler can still adjust the pointer.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList ActivatableListItemAccessible::actionNames() const {
    return {pressAction(), setFocusAction()};
}

void ActivatableListItemAccessible::doAction(const QString& name) {
    QListView* const view = view_.data();
    const QModelIndex row = index();
    if (view == nullptr || !row.isValid() || !view->isEnabled()) {
        return;
    }
    if (name == setFocusAction()) {
        view->setCurrentIndex(row);
        view->setFocus(Qt::OtherFocusReason);
    } else if (name == pressAction()) {
        // The row becomes current before it is opened, so the view's current row matches what was
        // activated. Unlike the focus action, this branch does not itself move the keyboard focus.
        view->setCurrentIndex(row);
        if (auto* rows = dynamic_cast<RowActivating*>(view)) {
            rows->activateRow(row_);
        }
    }
}

} // namespace corvel
