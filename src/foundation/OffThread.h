#pragma once

#include "foundation/AsyncResult.h"

#include <QCoroTask>
#include <QThreadPool>

#include <exception>
#include <type_traits>
#include <utility>

namespace corvel {

// Work run on another thread whose result a main-thread coroutine awaits: the job completes an
// `AsyncResult` with its value or its exception, and the awaiter resumes on the main thread.
//
// Name a job that captures owning values before awaiting it:
//     auto job = [store] { return store.load(); };
//     co_await OffThread::onPool(pool, std::move(job));
// g++ 12 destroys a lambda temporary written inside a co_await expression twice, which frees its
// captures while they are still in use.
namespace OffThread {

// Runs `fn` and completes `result` with what it returns or throws.
template <typename R, typename Fn>
void complete(AsyncResult<R>& result, Fn& fn) {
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
}

// Hands a job running `fn` to `dispatch`, which runs it elsewhere, and awaits its result.
template <typename Dispatch, typename Fn>
QCoro::Task<std::invoke_result_t<Fn>> run(Dispatch dispatch, Fn fn) {
    using R = std::invoke_result_t<Fn>;
    AsyncResult<R> result;
    dispatch([result, fn = std::move(fn)]() mutable { complete(result, fn); });
    co_return co_await result.take();
}

// `run` on a thread pool, at `priority`.
template <typename Fn>
QCoro::Task<std::invoke_result_t<Fn>> onPool(QThreadPool* pool, Fn fn, int priority = 0) {
    return run([pool, priority](auto job) { pool->start(std::move(job), priority); }, std::move(fn));
}

} // namespace OffThread

} // namespace corvel
