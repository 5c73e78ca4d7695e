#include "support/DrainedEvents.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>

namespace corvel::test {
namespace {

// Counts the queued work that reaches any object of the main thread (a filter on the application sees
// every event): all but the ticks of timers with an interval.
class QueuedWorkCount final : public QObject {
public:
    explicit QueuedWorkCount(QAbstractEventDispatcher& dispatcher)
        : dispatcher_(dispatcher) {}

    int delivered = 0;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::Timer ||
            !isTimed(receiver, static_cast<QTimerEvent*>(event)->timerId())) {
            ++delivered;
        }
        return false;
    }

private:
    bool isTimed(QObject* receiver, int timerId) const {
        const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher_.registeredTimers(receiver);
        return std::any_of(timers.begin(), timers.end(), [timerId](const auto& timer) {
            return timer.timerId == timerId && timer.interval > 0;
        });
    }

    QAbstractEventDispatcher& dispatcher_;
};

} // namespace

bool drainEvents(int timeoutMs) {
    QCoreApplication* const app = QCoreApplication::instance();
    QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
    if (app == nullptr || dispatcher == nullptr) {
        return true;
    }
    const bool windowSystem = qobject_cast<QGuiApplication*>(app) != nullptr;
    QueuedWorkCount work(*dispatcher);
    app->installEventFilter(&work);
    const QDeadlineTimer deadline(timeoutMs);
    bool drained = false;
    while (!drained && !deadline.hasExpired()) {
        work.delivered = 0;
        dispatcher->processEvents(QEventLoop::AllEvents);
        if (work.delivered == 0 && windowSystem) {
            // What the window system answered to the requests made so far (a configure, an expose)
            // is in once the round trip is back.
            QGuiApplication::sync();
        }
        drained = work.delivered == 0;
    }
    app->removeEventFilter(&work);
    return drained;
}

} // namespace corvel::test
