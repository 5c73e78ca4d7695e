#include "foundation/AsyncResult.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace corvel::detail {

void resumeOnMainThread(std::coroutine_handle<> handle) {
    auto* app = QCoreApplication::instance();
    Q_ASSERT_X(app, "resumeOnMainThread", "coroutines need an application object");
    QMetaObject::invokeMethod(
        app, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace corvel::detail
