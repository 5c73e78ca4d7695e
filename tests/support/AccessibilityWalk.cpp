#include "support/AccessibilityWalk.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>
#include <QWidget>

namespace corvel::test {
namespace {

bool reachable(const QWidget& widget, const QWidget& root) {
    return widget.focusPolicy() != Qt::NoFocus && widget.focusProxy() == nullptr &&
           (&widget == &root || widget.isVisibleTo(&root));
}

// What is wrong with `widget` as assistive technology sees it; empty when nothing is.
QString accessibilityProblem(const QWidget& widget) {
    // The interface is Qt's cache entry for the widget: it lives as long as the widget.
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(&widget));
    if (interface == nullptr || !interface->isValid()) {
        return QStringLiteral("no accessible interface");
    }
    // Qt reports every widget not shown as invisible: only a shown one tells a widget taken out of the
    // tree apart.
    if (widget.isVisible() && interface->state().invisible) {
        return QStringLiteral("takes focus but is left out of the accessibility tree");
    }
    const QAccessible::Role role = interface->role();
    QStringList problems;
    if (role == QAccessible::NoRole) {
        problems.append(QStringLiteral("no role"));
    } else if (role == QAccessible::Client) {
        problems.append(QStringLiteral("no role of its own (the plain widget's \"client\")"));
    }
    if (interface->text(QAccessible::Name).trimmed().isEmpty()) {
        problems.append(QStringLiteral("no accessible name"));
    }
    return problems.join(QStringLiteral(", "));
}

} // namespace

QList<WidgetFault> accessibilityFaults(const QWidget& root) {
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) {
        widgets.append(child);
    }
    QList<WidgetFault> faults;
    for (const QWidget* widget : widgets) {
        if (!reachable(*widget, root)) {
            continue;
        }
        const QString problem = accessibilityProblem(*widget);
        if (!problem.isEmpty()) {
            faults.append({WidgetFault::pathOf(*widget, root), problem, widget});
        }
    }
    return faults;
}

} // namespace corvel::test
