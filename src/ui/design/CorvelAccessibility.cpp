#include "ui/design/CorvelAccessibility.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace corvel {

namespace {

// The widget property that selects one of the interfaces below: 1 hidden, 2 single element, 3 a role
// of its own with its children.
constexpr const char* kPresence = "corvelAccessibilityPresence";
constexpr const char* kRole = "corvelAccessibilityRole";
constexpr int kHidden = 1;
constexpr int kSingleElement = 2;
constexpr int kOwnRole = 3;

// A widget with no children as far as assistive technology is concerned.
class ChildlessInterface : public QAccessibleWidget {
public:
    ChildlessInterface(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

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

    QAccessible::State state() const override {
        QAccessible::State hidden;
        hidden.invisible = true;
        return hidden;
    }
    QString text(QAccessible::Text) const override { return {}; }
    QStringList actionNames() const override { return {}; }
};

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
    default:
        return nullptr;
    }
}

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

} // namespace corvel
