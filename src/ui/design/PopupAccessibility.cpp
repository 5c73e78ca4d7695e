/*
 * Gives the application a replacement accessible interface whose children are Qt's own windows
 * followed by the visible top-level widgets that carry a marker property. The mark is stored on
 * the popup itself, so there is no list to maintain when a popup hides or is destroyed. Listing a
 * popup installs the factory first, and the child lookups then filter the live top-level widgets
 * on each call.
 */
#include "ui/design/PopupAccessibility.h"

#include <QAccessibleObject>
#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace corvel {

namespace {

constexpr const char* kListed = "corvelPopupInApplicationTree";

// The application as Qt presents it, with the listed popups that are shown after its windows.
class ApplicationWithPopups : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(popups().size()); }

    // With 2 windows and 1 shown popup, index 2 gives at = 0, the popup, and index 3 gives at = 1,
    // past the end, so null.
    QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows) {
            return QAccessibleApplication::child(index);
        }
        const QList<QWidget*> shown = popups();
        const qsizetype at = index - windows;
        return at < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(at)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (const int index = QAccessibleApplication::indexOfChild(child); index >= 0) {
            return index;
        }
        if (child == nullptr) {
            return -1;
        }
        // An interface whose object is absent or not a widget casts to null, which is not in the
        // list, so the answer is -1.
        const qsizetype at = popups().indexOf(qobject_cast<QWidget*>(child->object()));
        return at < 0 ? -1 : QAccessibleApplication::childCount() + int(at);
    }

private:
    static QList<QWidget*> popups() {
        QList<QWidget*> shown;
        for (QWidget* const widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->property(kListed).toBool()) {
                shown.append(widget);
            }
        }
        return shown;
    }
};

QAccessibleInterface* applicationFactory(const QString&, QObject* object) {
    // Null for other objects lets Qt go on to its other factories.
    return object != nullptr && object == qApp ? new ApplicationWithPopups : nullptr;
}

void installOnce() {
    static const bool installed = [] {
        QAccessible::installFactory(&applicationFactory);
        // The application's interface Qt made before is dropped, so the next query comes here.
        if (QAccessibleInterface* const earlier = QAccessible::queryAccessibleInterface(qApp);
            earlier != nullptr && dynamic_cast<ApplicationWithPopups*>(earlier) == nullptr) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
        }
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void PopupAccessibility::listInApplication(QWidget* popup) {
    installOnce();
    popup->setProperty(kListed, true);
}

bool PopupAccessibility::isListed(const QWidget* popup) {
    return popup != nullptr && popup->property(kListed).toBool();
}

} // namespace corvel
