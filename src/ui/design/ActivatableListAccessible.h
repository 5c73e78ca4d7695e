#pragma once

#include <QAccessibleWidget>

#include <map>

class QListView;

namespace corvel {

class RowActivating;

// A list view whose rows open something, as assistive technology meets it: a list with one item per row
// of the view's model, each named by the row's accessible text, selected and focused as the view shows
// it, and opened by its default action ("press") as a click or Return opens it. Qt's own list items
// only offer "toggle", which selects a row without opening it. Item interfaces are made when first
// asked for, kept by row, and go with the list. Main thread.
class ActivatableListAccessible : public QAccessibleWidget {
public:
    explicit ActivatableListAccessible(QListView* view);
    ~ActivatableListAccessible() override;
    ActivatableListAccessible(const ActivatableListAccessible&) = delete;
    ActivatableListAccessible& operator=(const ActivatableListAccessible&) = delete;

    // Makes Qt ask this class for `view`, which must also be a RowActivating; call it from the view's
    // constructor.
    static void install(QListView* view);
    // Tells assistive technology that the view's current row holds the focus, only while the view is
    // shown and holds the keyboard focus. A view calls it from `currentChanged` in place of QListView's
    // own event, which is sent for a hidden view and one without the focus alike, so a reader would
    // hear rows of a page the user is not on.
    static void announceCurrentRow(QListView* view);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    QListView* view() const;
    RowActivating* rows() const;

private:
    mutable std::map<int, QAccessible::Id> items_;
};

} // namespace corvel
