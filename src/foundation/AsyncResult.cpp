#include "foundation/AsyncResult.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

namespace corvel {

namespace {

// Resumptions posted and not yet run.
std::atomic<int> queuedResumptions{0};

} // namespace

namespace detail {

void resumeOnMainThread(std::coroutine_handle<> handle) {
    auto* app = QCoreApplication::instance();
    Q_ASSERT_X(app, "resumeOnMainThread", "coroutines need an application object");
    queuedResumptions.fetch_add(1);
    QMetaObject::invokeMethod(
        app,
        [handle] {
            queuedResumptions.fetch_sub(1);
            handle.resume();
        },
        Qt::QueuedConnection);
}

} // namespace detail

int drainQueuedResumptions(int maxPasses) {
    // At least one pass: whatever else was posted before the loop ended is delivered too.
    for (int pass = 0; pass < maxPasses && (pass == 0 || queuedResumptions.load() > 0); ++pass) {
        QCoreApplication::sendPostedEvents();
    }
    return queuedResumptions.load();
}

} // namespace corvel
