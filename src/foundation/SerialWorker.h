#pragma once

#include "foundation/OffThread.h"

#include <QCoroTask>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

namespace corvel {

// One thread that runs the tasks given to it one at a time, in the order given. Main-thread
// coroutines await the results. Blocking work (SQLite, keychain, large files) goes here. The thread
// starts with the first task, so a worker that is never given one costs no thread (and no stack or
// allocator arena) while the app idles. Destroying the worker runs the tasks already queued, then
// stops the thread.
class SerialWorker {
public:
    explicit SerialWorker(const QString& name);
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;
    ~SerialWorker();

    // Queues `fn` without waiting for it.
    void post(std::function<void()> fn);

    // Queues `fn` and awaits its result (or its exception) on the main thread.
    //
    // Name a job that captures owning values before awaiting it:
    //     auto job = [store] { return store.load(); };
    //     co_await worker.run(std::move(job));
    // g++ 12 destroys a lambda temporary written inside a co_await expression twice, which frees its
    // captures while they are still in use.
    template <typename Fn>
    QCoro::Task<std::invoke_result_t<Fn>> run(Fn fn) {
        return OffThread::run([this](std::function<void()> job) { post(std::move(job)); }, std::move(fn));
    }

    // True when called from this worker's thread; lets code assert where it runs.
    bool isCurrentThread() const;

private:
    void startOnce();

    std::unique_ptr<QThread> thread_;
    std::unique_ptr<QObject> context_;
    std::once_flag started_;
};

} // namespace corvel
