/*
 * Chooses the accessible interface Qt gets for a widget from dynamic properties set on that
 * widget. The marking functions at the end make sure one factory is installed, then write a number
 * for the kind of interface and, for some kinds, a role. When Qt asks for the widget's interface,
 * the factory reads these properties and builds the matching class. Qt caches the interface it
 * gets, so the functions for tabs, tab lists and combo boxes also drop one of another kind that
 * was built earlier.
 */
#include "ui/design/CorvelAccessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QVariant>
#include <QWidget>

namespace corvel {

namespace {

// The widget property that selects one of the interfaces below: 1 hidden, 2 single element, 3 a role
// of its own with its children, 4 page tab, 5 page tab list, 6 a combo box named by its label.
constexpr const char* kPresence = "corvelAccessibilityPresence";
// The QAccessible::Role as an int; the factory reads it for kinds 2 and 3 only, as the others fix
// their role themselves.
constexpr const char* kRole = "corvelAccessibilityRole";
// A tab that was never marked lacks this property, which toBool() reads as not selected.
constexpr const char* kSelected = "corvelAccessibilitySelected";
constexpr int kHidden = 1;
constexpr int kSingleElement = 2;
constexpr int kOwnRole = 3;
constexpr int kTab = 4;
constexpr int kTabList = 5;
constexpr int kLabelledComboBox = 6;

// A widget with no children as far as assistive technology is concerned.
class ChildlessInterface : public QAccessibleWidget {
public:
    ChildlessInterface(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    // The child queries are overridden together: whether asked by index, position or focus, none
    // may lead to a child that the count denies.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
};

class HiddenInterface : public ChildlessInterface {
public:
    explicit HiddenInterface(QWidget* widget)
        : ChildlessInterface(widget, QAccessible::NoRole) {}

    // Built from an empty state, not from the base class's, so that flags such as focusable are
    // not reported beside invisible.
    QAccessible::State state() const override {
        QAccessible::State hidden;
        hidden.invisible = true;
        return hidden;
    }
    QString text(QAccessible::Text) const override { return {}; }
    QStringList actionNames() const override { return {}; }
};

// A button heard as one tab of a page tab list: its name, whether it is the page shown, and a press that
// shows its page.
class TabInterface : public QAccessibleWidget {
public:
    explicit TabInterface(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::PageTab) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // An accessible name set on the button wins; its caption serves only when the base class
        // finds no name.
        if (kind == QAccessible::Name && text.isEmpty()) {
            text = button()->text();
        }
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        // Read from the property at each query, so the cached interface follows setSelected
        // without being rebuilt.
        state.selected = CorvelAccessibility::isSelected(widget());
        return state;
    }
    QStringList actionNames() const override {
        // Qt expects the names in order of preference, so the press comes before the base class's
        // actions.
        QStringList names{pressAction()};
        names.append(QAccessibleWidget::actionNames());
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            // A press on a disabled tab ends here without effect and is not passed to the base
            // class.
            if (button()->isEnabled()) {
                button()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    // The cast holds because the constructor takes nothing but a QAbstractButton.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A drop-down list heard by its label, its choice as its value, and the list of choices as its child.
class LabelledComboInterface : public QAccessibleWidget {
public:
    explicit LabelledComboInterface(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        // Only the value is answered here; the name comes from QAccessibleWidget, which does not
        // use the current choice.
        if (kind == QAccessible::Value) {
            return box()->currentText();
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = box()->view()->isVisible();
        return state;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        // The interface belongs to Qt's cache, so the caller must not delete it. The view is the
        // only child, and other indexes give null.
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // The inverse of child(): the view maps back to 0, and null or a foreign interface gives
        // -1.
        return child != nullptr && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override {
        QStringList names{showMenuAction(), pressAction()};
        names.append(QAccessibleWidget::actionNames());
        return names;
    }
    void doAction(const QString& name) override {
        // Showing the menu and pressing are the same act for a drop-down list, so both names open
        // the popup.
        if (name == showMenuAction() || name == pressAction()) {
            box()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// The class name Qt passes is ignored: the property alone decides. An absent property reads as 0,
// which matches no kind, so an unmarked widget gets null and Qt goes on looking elsewhere. Qt owns
// the interface returned.
QAccessibleInterface* designFactory(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    switch (widget->property(kPresence).toInt()) {
    case kHidden:
        return new HiddenInterface(widget);
    case kSingleElement:
        return new ChildlessInterface(widget,
                                      static_cast<QAccessible::Role>(widget->property(kRole).toInt()));
    case kOwnRole:
        return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(widget->property(kRole).toInt()));
    case kTab:
        // TabInterface casts its widget to a button unchecked, so the type is tested here; another
        // widget carrying this number gets null.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            return new TabInterface(button);
        }
        return nullptr;
    case kTabList:
        return new QAccessibleWidget(widget, QAccessible::PageTabList);
    case kLabelledComboBox:
        if (auto* box = qobject_cast<QComboBox*>(widget)) {
            return new LabelledComboInterface(box);
        }
        return nullptr;
    default:
        return nullptr;
    }
}

// Makes Qt answer `widget` with the interface its property now asks for: one Qt made earlier (a text or
// value change already announced) is dropped, so the next query comes to this factory.
template <typename Interface>
void replaceEarlierInterface(QWidget* widget) {
    // The property must be written before this query. If nothing is cached, the query itself runs
    // the factory, and the result already has the wanted type and stays.
    QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(widget);
    if (earlier != nullptr && dynamic_cast<Interface*>(earlier) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
    }
}

// Each marking function calls this first; the static's initialiser runs once, so the factory is
// registered a single time.
void installFactory() {
    // Qt keeps factories for the process; this one answers only widgets that carry the property.
    static const bool installed = [] {
        QAccessible::installFactory(&designFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void CorvelAccessibility::hide(QWidget* widget) {
    installFactory();
    widget->setProperty(kPresence, kHidden);
    // Keyboard focus must not land on a widget that screen readers are told to skip.
    widget->setFocusPolicy(Qt::NoFocus);
}

void CorvelAccessibility::makeSingleElement(QWidget* widget, QAccessible::Role role) {
    installFactory();
    widget->setProperty(kRole, static_cast<int>(role));
    widget->setProperty(kPresence, kSingleElement);
}

void CorvelAccessibility::presentAs(QWidget* widget, QAccessible::Role role) {
    installFactory();
    widget->setProperty(kRole, static_cast<int>(role));
    widget->setProperty(kPresence, kOwnRole);
}

void CorvelAccessibility::makeTab(QAbstractButton* button) {
    installFactory();
    button->setProperty(kPresence, kTab);
    replaceEarlierInterface<TabInterface>(button);
}

void CorvelAccessibility::makeTabList(QWidget* widget) {
    installFactory();
    widget->setProperty(kPresence, kTabList);
    // A tab list uses the plain QAccessibleWidget class, so an earlier interface is told apart by
    // its role, where replaceEarlierInterface goes by type.
    QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(widget);
    if (earlier != nullptr && earlier->role() != QAccessible::PageTabList) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
    }
}

void CorvelAccessibility::setSelected(QWidget* tab, bool selected) {
    // Setting the same value again sends no event, so callers may repeat it freely.
    if (isSelected(tab) == selected) {
        return;
    }
    // Stored before the event goes out, because a listener answering it reads the new value back
    // through the tab's state().
    tab->setProperty(kSelected, selected);
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // The event's state names the flags that changed, not their new values, so this is true
        // when the tab is deselected as well.
        changed.selected = true;
        QAccessibleStateChangeEvent event(tab, changed);
        QAccessible::updateAccessibility(&event);
    }
}

bool CorvelAccessibility::isSelected(const QWidget* tab) {
    return tab->property(kSelected).toBool();
}

void CorvelAccessibility::nameByLabel(QComboBox* box) {
    installFactory();
    box->setProperty(kPresence, kLabelledComboBox);
    replaceEarlierInterface<LabelledComboInterface>(box);
}

} // namespace corvel
