#pragma once

#include "foundation/AsyncResult.h"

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
    using R = std::invoke_result_t<Fn>;
    AsyncResult<R> result;
    pool->start(
        [result, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    result.setValue();
                } else {
                    result.setValue(fn());
                }
            } catch (...) {
                result.setError(std::current_exception());
            }
        },
        priority);
    co_return co_await result.take();
}

} // namespace PoolWork

} // namespace corvel
