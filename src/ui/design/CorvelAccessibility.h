#pragma once

#include <QAccessible>

class QAbstractButton;
class QComboBox;
class QWidget;

namespace corvel {

// How the design system's widgets present themselves to assistive technology, beyond what Qt Widgets
// does by default. Qt reports every child widget as an accessible child and has no "hidden" flag, so
// marks and icons that only decorate a labelled control would be announced as unnamed objects. A
// widget hidden here reports no role, no name, no children and the invisible state (which the AT-SPI
// bridge sends as neither visible nor showing, so screen readers skip it); a single element reports
// its own name and role and none of its children. Both are read when Qt first asks for the widget's
// interface, so call them from the widget's constructor, and only for widgets of this project's own
// classes: Qt's factory answers for its own widget classes (QLabel, ...) before ours. Main thread.
class CorvelAccessibility {
public:
    CorvelAccessibility() = delete;

    // Takes `widget` (and with it its children) out of the accessibility tree.
    static void hide(QWidget* widget);
    // Presents `widget` as one element in `role`, named by its accessible name, whose children are not
    // reported.
    static void makeSingleElement(QWidget* widget, QAccessible::Role role);
    // Presents `widget` in `role` with its children reported as usual: a named group a reader can
    // find, such as one message of a conversation.
    static void presentAs(QWidget* widget, QAccessible::Role role);
    // Presents `button` as a page tab: selectable, selected while `setSelected` says so, and pressed by
    // its default action as a click would.
    static void makeTab(QAbstractButton* button);
    // Presents `widget` as the page tab list holding its tabs.
    static void makeTabList(QWidget* widget);
    // Marks a tab selected or not and tells assistive technology when that changes.
    static void setSelected(QWidget* tab, bool selected);
    static bool isSelected(const QWidget* tab);
    // Names `box` by its accessible name (the label beside it) instead of its current choice, which it
    // reports as its value; Qt's own combo box is named by its choice on Linux.
    static void nameByLabel(QComboBox* box);
};

} // namespace corvel
