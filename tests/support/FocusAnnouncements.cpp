/*
 * Records focus in two independent ways: accessibility focus events through Qt's update handler,
 * and widget focus through QApplication::focusChanged. record() copies each event's details as it
 * arrives, and names() and faults() work from those copies later. The QApplication must exist
 * before an instance is made.
 */
#include "support/FocusAnnouncements.h"

#include <QApplication>
#include <QWidget>

namespace corvel::test {

namespace {

// Qt's update handler is a plain function with no context argument, so record() finds its instance
// here.
FocusAnnouncements* current = nullptr;

} // namespace

// The old handler and active state are saved before accessibility is turned on, for the destructor
// to restore.
FocusAnnouncements::FocusAnnouncements()
    : previousHandler_(QAccessible::installUpdateHandler(&FocusAnnouncements::record))
    , wasActive_(QAccessible::isActive()) {
    current = this;
    QAccessible::setActive(true);
    focusWatch_ = QObject::connect(qApp, &QApplication::focusChanged, [this](QWidget*, QWidget* now) {
        // Focus leaving for no widget at all arrives as null and adds no step to the path.
        if (now != nullptr) {
            focusPath_.append(now);
        }
    });
}

FocusAnnouncements::~FocusAnnouncements() {
    // The lambda holds this and was connected without a context object, so nothing else would end
    // the connection when this instance goes.
    QObject::disconnect(focusWatch_);
    QAccessible::installUpdateHandler(previousHandler_);
    QAccessible::setActive(wasActive_);
    current = nullptr;
}

void FocusAnnouncements::record(QAccessibleEvent* event) {
    if (current == nullptr || event->type() != QAccessible::Focus) {
        return;
    }
    Heard heard;
    heard.object = event->object();
    heard.child = event->child();
    QAccessibleInterface* const node = event->accessibleInterface();
    // Without a valid node the defaults stay: an empty name and not showing, which faults() then
    // reports.
    if (node != nullptr && node->isValid()) {
        const QAccessible::State state = node->state();
        heard.role = node->role();
        heard.name = node->text(QAccessible::Name);
        heard.description = node->text(QAccessible::Description);
        heard.focused = state.focused;
        heard.showing = !state.invisible;
    }
    if (const auto* const widget = qobject_cast<const QWidget*>(event->object()); widget != nullptr) {
        // A widget must be visible as well as its node; for other objects the node's word alone
        // counts.
        heard.showing = heard.showing && widget->isVisible();
    }
    current->heard_.append(heard);
}

QList<QWidget*> FocusAnnouncements::focusPath() const {
    QList<QWidget*> path;
    for (const QPointer<QWidget>& widget : focusPath_) {
        // A widget destroyed since then yields null, so the later entries keep their positions.
        path.append(widget.data());
    }
    return path;
}

QStringList FocusAnnouncements::names() const {
    QStringList names;
    for (const Heard& heard : heard_) {
        names.append(heard.name);
    }
    return names;
}

QStringList FocusAnnouncements::faults() const {
    QStringList faults;
    for (const Heard& heard : heard_) {
        const QString what = QStringLiteral("%1 (%2, child %3)")
                                 .arg(heard.name, heard.object != nullptr ? heard.object->objectName()
                                                                          : QStringLiteral("gone"))
                                 .arg(heard.child);
        // Each event gives at most one line: one both hidden and unfocused is reported only as not
        // shown.
        if (!heard.showing) {
            faults.append(QStringLiteral("announced while not shown: ") + what);
        } else if (!heard.focused) {
            faults.append(QStringLiteral("announced without the focus: ") + what);
        }
    }
    return faults;
}

} // namespace corvel::test
