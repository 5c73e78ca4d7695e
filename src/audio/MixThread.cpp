/*
 * Runs posted work and a periodic tick on one thread, with one mutex guarding the queue, the timer
 * and the quit flag. The loop takes queued work first, then checks for quitting, then the tick. It
 * releases the mutex around both kinds of callback, so they may post work or change the timer
 * themselves.
 */
#include "audio/MixThread.h"

#include <csignal>
#include <pthread.h>

namespace corvel {

MixThread::MixThread(const char* name)
    : name_(name)
    , thread_([this] { loop(); }) {}

MixThread::~MixThread() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MixThread::runSync(const std::function<void()>& work) {
    if (isMixThread()) {
        work();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    post([&] {
        work();
        // Signalling under the lock keeps the waiter from returning and destroying these locals
        // while they are still in use here.
        const std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

void MixThread::post(std::function<void()> work) {
    {
        const std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_all();
}

void MixThread::startTimer(std::chrono::nanoseconds period, std::function<void()> tick) {
    {
        const std::lock_guard lock(mutex_);
        tick_ = std::move(tick);
        period_ = period;
        nextTick_ = std::chrono::steady_clock::now();
        timerRunning_ = true;
    }
    wake_.notify_all();
}

void MixThread::stopTimer() {
    const std::lock_guard lock(mutex_);
    timerRunning_ = false;
    tick_ = nullptr;
}

void MixThread::loop() {
    pthread_setname_np(pthread_self(), name_);
    // The termination handler waits for a file write in flight; it must never run on the thread
    // that is making that write.
    sigset_t termination;
    sigemptyset(&termination);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&termination, signalNumber);
    }
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);
    std::unique_lock lock(mutex_);
    while (true) {
        if (!work_.empty()) {
            auto work = std::move(work_.front());
            work_.pop_front();
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        // Reached only with an empty queue, so work posted before destruction still runs before
        // the join returns.
        if (quit_) {
            return;
        }
        if (!timerRunning_) {
            wake_.wait(lock);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now < nextTick_) {
            wake_.wait_until(lock, nextTick_);
            continue;
        }
        // With a 20 ms period, a wake-up 100 ms late keeps the schedule and replays the missed
        // ticks back to back; one over 1000 ms late restarts it from now.
        if (now - nextTick_ > period_ * maxCatchUpTicks) {
            nextTick_ = now;
        }
        nextTick_ += period_;
        // The copy keeps the callable alive while it runs unlocked, as stopTimer or startTimer may
        // replace tick_ meanwhile.
        auto tick = tick_;
        lock.unlock();
        tick();
        lock.lock();
    }
}

} // namespace corvel
