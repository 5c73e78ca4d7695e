#pragma once

#include "foundation/OffThread.h"

#include <QCoroTask>
#include <QThreadPool>

#include <type_traits>
#include <utility>

namespace corvel {

// Reads that need no order (every note write replaces its file atomically) run on a thread pool;
// the awaiting coroutine resumes on the main thread with the result or the job's exception.
namespace PoolWork {

// Name the job before awaiting it (g++ 12 frees a lambda temporary inside co_await twice).
template <typename Fn>
QCoro::Task<std::invoke_result_t<Fn>> run(QThreadPool* pool, Fn fn, int priority = 0) {
    return OffThread::onPool(pool, std::move(fn), priority);
}

} // namespace PoolWork

} // namespace corvel
