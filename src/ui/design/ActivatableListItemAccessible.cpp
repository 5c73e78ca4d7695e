#include "ui/design/ActivatableListItemAccessible.h"

#include "ui/design/RowActivating.h"

#include <QListView>
#include <QWindow>

namespace corvel {

ActivatableListItemAccessible::ActivatableListItemAccessible(QListView* view, int row)
    : view_(view)
    , row_(row) {}

QModelIndex ActivatableListItemAccessible::index() const {
    if (view_ == nullptr || view_->model() == nullptr) {
        return {};
    }
    return view_->model()->index(row_, view_->modelColumn(), view_->rootIndex());
}

bool ActivatableListItemAccessible::isValid() const {
    return index().isValid();
}

QWindow* ActivatableListItemAccessible::window() const {
    return view_ == nullptr ? nullptr : view_->window()->windowHandle();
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
    const QModelIndex row = index();
    if (!row.isValid()) {
        return {};
    }
    const QRect shown = view_->visualRect(row);
    return QRect(view_->viewport()->mapToGlobal(shown.topLeft()), shown.size());
}

QAccessible::State ActivatableListItemAccessible::state() const {
    QAccessible::State state;
    const QModelIndex row = index();
    if (!row.isValid()) {
        state.invalid = true;
        return state;
    }
    state.selectable = true;
    state.focusable = true;
    state.selected = view_->selectionModel() != nullptr && view_->selectionModel()->isSelected(row);
    state.focused = view_->hasFocus() && view_->currentIndex() == row;
    if (!view_->isVisible() || !view_->viewport()->rect().intersects(view_->visualRect(row))) {
        state.invisible = true;
        state.offscreen = true;
    }
    if (!view_->isEnabled()) {
        state.disabled = true;
    }
    return state;
}

void* ActivatableListItemAccessible::interface_cast(QAccessible::InterfaceType type) {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList ActivatableListItemAccessible::actionNames() const {
    return {pressAction(), setFocusAction()};
}

void ActivatableListItemAccessible::doAction(const QString& name) {
    const QModelIndex row = index();
    if (!row.isValid() || !view_->isEnabled()) {
        return;
    }
    if (name == setFocusAction()) {
        view_->setCurrentIndex(row);
        view_->setFocus(Qt::OtherFocusReason);
    } else if (name == pressAction()) {
        view_->setCurrentIndex(row);
        if (auto* rows = dynamic_cast<RowActivating*>(view_.data())) {
            rows->activateRow(row_);
        }
    }
}

} // namespace corvel
