/*
 * Presents a QListView to assistive technology as a list with one item per row. install registers
 * a factory with Qt and marks the view with a property; when Qt next asks for the view's
 * interface, the factory recognises the mark and creates this class. child makes the row items on
 * demand and keeps their Qt ids in items_, and both childAt and focusChild go through it, so a row
 * has one item however it is reached.
 */
#include "ui/design/ActivatableListAccessible.h"

#include "ui/design/ActivatableListItemAccessible.h"
#include "ui/design/RowActivating.h"

#include <QListView>

namespace corvel {

namespace {

constexpr const char* kActivatable = "corvelActivatableRows";

QAccessibleInterface* activatableListFactory(const QString&, QObject* object) {
    // Qt offers the factory objects of other kinds too. Returning null for those lets Qt go on to
    // its other factories.
    if (object == nullptr || !object->property(kActivatable).toBool()) {
        return nullptr;
    }
    auto* view = qobject_cast<QListView*>(object);
    return view != nullptr && dynamic_cast<RowActivating*>(view) != nullptr
               ? new ActivatableListAccessible(view)
               : nullptr;
}

} // namespace

ActivatableListAccessible::ActivatableListAccessible(QListView* view)
    : QAccessibleWidget(view, QAccessible::List) {}

ActivatableListAccessible::~ActivatableListAccessible() {
    // The items are registered with Qt, which would otherwise keep them after their list is gone.
    for (const auto& [row, id] : items_) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

void ActivatableListAccessible::install(QListView* view) {
    // Qt keeps factories for the process; this one answers only views that carry the property.
    static const bool installed = [] {
        QAccessible::installFactory(&activatableListFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Must be set before the query below, since the factory ignores a view without it.
    view->setProperty(kActivatable, true);
    // An interface Qt made before this (a model announced while the view was built) is dropped so the
    // next query comes here.
    QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(view);
    // The query may itself have gone through the factory and made the right class, in which case
    // the interface is kept.
    if (earlier != nullptr && dynamic_cast<ActivatableListAccessible*>(earlier) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
    }
}

void ActivatableListAccessible::announceCurrentRow(QListView* view) {
    const QModelIndex current = view->currentIndex();
    if (!QAccessible::isActive() || !current.isValid() || !view->isVisible() || !view->hasFocus()) {
        return;
    }
    QAccessibleEvent event(view, QAccessible::Focus);
    // Child numbers equal row numbers throughout this class, so the row can be used as the child
    // index.
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
}

QListView* ActivatableListAccessible::view() const {
    return static_cast<QListView*>(widget());
}

RowActivating* ActivatableListAccessible::rows() const {
    return dynamic_cast<RowActivating*>(widget());
}

int ActivatableListAccessible::childCount() const {
    const QListView* const list = view();
    return list->model() == nullptr ? 0 : list->model()->rowCount(list->rootIndex());
}

QAccessibleInterface* ActivatableListAccessible::child(int index) const {
    // The range check comes before the lookup because items_ is not pruned when rows go away. If a
    // list shrinks from 9 rows to 5, the item kept for row 8 is withheld until that row exists
    // again.
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    if (const auto found = items_.find(index); found != items_.end()) {
        return QAccessible::accessibleInterface(found->second);
    }
    auto* made = new ActivatableListItemAccessible(view(), index);
    items_.emplace(index, QAccessible::registerAccessibleInterface(made));
    return made;
}

int ActivatableListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // An interface of another class, or an item whose row is now past the end, gives -1.
    if (const auto* item = dynamic_cast<const ActivatableListItemAccessible*>(child);
        item != nullptr && item->row() < childCount()) {
        return item->row();
    }
    return -1;
}

QAccessibleInterface* ActivatableListAccessible::childAt(int x, int y) const {
    const QListView* const list = view();
    // Assistive technology passes screen coordinates, while indexAt expects them relative to the
    // viewport.
    const QPoint point = list->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = list->indexAt(point);
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* ActivatableListAccessible::focusChild() const {
    const QListView* const list = view();
    return list->hasFocus() && list->currentIndex().isValid() ? child(list->currentIndex().row()) : nullptr;
}

} // namespace corvel
