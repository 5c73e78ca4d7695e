#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace corvel::test {

// Keeps every thread of the global pool busy until released or destroyed. A job started meanwhile
// waits, so a test can look at the state that comes before its answer: unheld, a job that finishes
// before its result is awaited lets the awaiting code go on at once, which a loaded machine makes
// likely for a small job.
class PoolHold {
public:
    PoolHold()
        : threads_(QThreadPool::globalInstance()->maxThreadCount()) {
        const std::shared_ptr<QSemaphore> started = std::make_shared<QSemaphore>();
        for (int thread = 0; thread < threads_; ++thread) {
            QThreadPool::globalInstance()->start([started, gate = gate_] {
                started->release();
                gate->acquire();
            });
        }
        started->acquire(threads_);
    }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;
    ~PoolHold() { release(); }

    void release() {
        if (!released_) {
            released_ = true;
            gate_->release(threads_);
        }
    }

private:
    int threads_;
    // Shared with the jobs, which may still be leaving `acquire` when the hold goes.
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
    bool released_ = false;
};

} // namespace corvel::test
