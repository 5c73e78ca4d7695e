#pragma once

#include <QAccessible>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace corvel::test {

// What assistive technology is told of the focus while this lives: every focus event, with what its node
// said of itself at the moment it was sent, as a screen reader hears it. It stands in for the platform's
// bridge (Qt hands its events to one handler) and turns accessibility on as a screen reader does; both go
// back as they were when it goes. Main thread; one at a time.
class FocusAnnouncements {
public:
    struct Heard {
        QPointer<QObject> object; // the object the event came from
        int child = -1;
        QAccessible::Role role = QAccessible::NoRole;
        QString name;
        QString description;
        bool showing = false; // neither the node nor its widget was hidden
        bool focused = false; // the node said it held the focus
    };

    FocusAnnouncements();
    ~FocusAnnouncements();
    FocusAnnouncements(const FocusAnnouncements&) = delete;
    FocusAnnouncements& operator=(const FocusAnnouncements&) = delete;

    // Whether the platform lets the app tell assistive technology anything: the offscreen platform has
    // no bridge, so nothing is heard there and a test checks what is heard on the X server only.
    static bool isListening() { return QAccessible::isActive(); }
    const QList<Heard>& heard() const { return heard_; }
    // Every control the keys reached, in order, on every platform: where a reader listens, each of
    // them is announced as it takes the keys, so a control passed by on the way is heard too.
    QList<QWidget*> focusPath() const;
    void clear() {
        heard_.clear();
        focusPath_.clear();
    }
    // The names heard, in order.
    QStringList names() const;
    // One line for each event heard from a node that was not showing or did not hold the focus.
    QStringList faults() const;

private:
    static void record(QAccessibleEvent* event);

    QList<Heard> heard_;
    QList<QPointer<QWidget>> focusPath_;
    QMetaObject::Connection focusWatch_;
    QAccessible::UpdateHandler previousHandler_ = nullptr;
    bool wasActive_ = false;
};

} // namespace corvel::test
