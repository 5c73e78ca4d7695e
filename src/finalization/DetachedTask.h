#pragma once

#include "foundation/TaskHandle.h"

#include <QCoroTask>

#include <functional>

namespace corvel::DetachedTask {

// Runs `body` to its end with nobody waiting for it.
inline void launchTask(std::function<QCoro::Task<void>()> body) {
    TaskHandle<void>::start([body = std::move(body)](CancellationToken) { return body(); });
}

} // namespace corvel::DetachedTask
